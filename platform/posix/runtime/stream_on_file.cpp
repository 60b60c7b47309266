// SHCreateStreamOnFileEx on Linux: the arguments checked as the system checks them, the file opened by the
// opener the platform put in place.
#include <mutex>
#include <utility>

#include "platform/com.h"

namespace {

std::mutex& OpenerMutex() {
  static std::mutex mutex;
  return mutex;
}

platform::StreamOnFileOpener& Opener() {
  static platform::StreamOnFileOpener opener;
  return opener;
}

}  // namespace

namespace platform {

StreamOnFileOpener SetStreamOnFileOpener(StreamOnFileOpener opener) {
  std::lock_guard<std::mutex> lock(OpenerMutex());
  std::swap(Opener(), opener);
  return opener;
}

}  // namespace platform

HRESULT SHCreateStreamOnFileEx(const WCHAR* pszFile, DWORD grfMode, DWORD, BOOL fCreate, IStream*,
                               IStream** ppstm) {
  if (ppstm == nullptr) return E_POINTER;
  *ppstm = nullptr;
  if (pszFile == nullptr) return E_INVALIDARG;
  // Only reading is offered: a stream to write or a file to create is not.
  if (fCreate || (grfMode & (STGM_WRITE | STGM_READWRITE | STGM_CREATE)) != 0) return E_NOTIMPL;
  platform::StreamOnFileOpener opener;
  {
    std::lock_guard<std::mutex> lock(OpenerMutex());
    opener = Opener();
  }
  if (!opener) return E_NOTIMPL;
  return opener(pszFile, grfMode, ppstm);
}
