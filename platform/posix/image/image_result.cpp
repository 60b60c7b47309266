// The result image.
#include "platform/posix/image/image_result.h"

namespace platform {
namespace posix {

ImageResult::ImageResult(ImageStream* stream) : ComObject(IID_IFileSystemImageResult), m_pStream(stream) {
  // The result keeps its own reference, released in the destructor, so the stream outlives whoever
  // created it.
  m_pStream->AddRef();
}

ImageResult::~ImageResult() { m_pStream->Release(); }

HRESULT ImageResult::get_ImageStream(IStream** pVal) {
  if (pVal == nullptr) return E_POINTER;
  // The caller gets a reference of its own to release; asking again hands out the same stream.
  m_pStream->AddRef();
  *pVal = m_pStream;
  return S_OK;
}

}  // namespace posix
}  // namespace platform
