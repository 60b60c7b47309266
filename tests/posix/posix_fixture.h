// Test support for the posix platform: its classes registered, the recorder setting, a scratch folder, and
// the platform's calls made the way the system makes them.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/imapi2.h"
#include "platform/posix/posix_classes.h"
#include "tests/e2e/disc_contents.h"

namespace posix_test {

namespace fs = std::filesystem;

/// One reference to a COM object, released at the end.
template <class T>
class Ref {
 public:
  Ref() = default;
  ~Ref() { Reset(); }
  Ref(const Ref&) = delete;
  Ref& operator=(const Ref&) = delete;
  T** Out() {
    Reset();
    return &m_p;
  }
  void** OutVoid() { return reinterpret_cast<void**>(Out()); }
  T* operator->() const { return m_p; }
  T* Get() const { return m_p; }
  void Reset() {
    if (m_p != nullptr) m_p->Release();
    m_p = nullptr;
  }

 private:
  T* m_p = nullptr;
};

inline std::vector<WCHAR> Wide(const std::string& text) {
  int units = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
  std::vector<WCHAR> wide(static_cast<size_t>(units), 0);
  MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, wide.data(), units);
  return wide;
}

inline std::string Narrow(BSTR text) {
  if (text == nullptr) return std::string();
  int units = static_cast<int>(SysStringLen(text));
  int bytes = WideCharToMultiByte(CP_UTF8, 0, text, units, nullptr, 0, nullptr, nullptr);
  std::string result(static_cast<size_t>(bytes), '\0');
  if (bytes > 0) WideCharToMultiByte(CP_UTF8, 0, text, units, &result[0], bytes, nullptr, nullptr);
  return result;
}

/// A BSTR for one call.
class Bstr {
 public:
  explicit Bstr(const std::string& text) : m_text(SysAllocString(Wide(text).data())) {}
  ~Bstr() { SysFreeString(m_text); }
  Bstr(const Bstr&) = delete;
  Bstr& operator=(const Bstr&) = delete;
  operator BSTR() const { return m_text; }

 private:
  BSTR m_text;
};

/// The texts of a SAFEARRAY of VARIANTs holding BSTRs; the array is destroyed.
inline std::vector<std::string> TakeTexts(SAFEARRAY* array) {
  std::vector<std::string> texts;
  if (array == nullptr) return texts;
  VARIANT* items = static_cast<VARIANT*>(array->pvData);
  for (ULONG i = 0; i < array->rgsabound[0].cElements; ++i) texts.push_back(Narrow(items[i].bstrVal));
  SafeArrayDestroy(array);
  return texts;
}

/// An image file that holds no disc: missing, or empty (taking exclusive access creates the file to lock it).
inline bool HoldsNoDisc(const fs::path& image) { return !fs::exists(image) || fs::file_size(image) == 0; }

/// The posix classes in the class table and a scratch folder, for one test.
class PosixPlatformTest : public ::testing::Test {
 protected:
  PosixPlatformTest() { platform::RegisterPosixClasses(); }
  ~PosixPlatformTest() override { platform::SetRecorderSetting(nullptr); }

  void SetRecorders(const std::string& setting) { platform::SetRecorderSetting(setting.c_str()); }
  fs::path Scratch(const std::string& name) const { return m_scratch / name; }

  HRESULT OpenRecorder(const std::string& uniqueId, Ref<IDiscRecorder2>* recorder) {
    HRESULT hr = CoCreateInstance(CLSID_MsftDiscRecorder2, nullptr, CLSCTX_INPROC_SERVER, IID_IDiscRecorder2,
                                  recorder->OutVoid());
    if (FAILED(hr)) return hr;
    return (*recorder)->InitializeDiscRecorder(Bstr(uniqueId));
  }

  /// The image of folder with volume name and media defaults, as the system builds it. Returns the first
  /// failure (of AddTree, CreateResultImage or get_ImageStream).
  HRESULT BuildImage(const fs::path& folder, IMAPI_MEDIA_PHYSICAL_TYPE media, const std::string& volume,
                     Ref<IStream>* stream) {
    Ref<IFileSystemImage> image;
    HRESULT hr = CoCreateInstance(CLSID_MsftFileSystemImage, nullptr, CLSCTX_ALL, IID_IFileSystemImage,
                                  image.OutVoid());
    if (FAILED(hr)) return hr;
    image->put_FileSystemsToCreate(static_cast<FsiFileSystems>(FsiFileSystemISO9660 | FsiFileSystemJoliet));
    image->put_VolumeName(Bstr(volume));
    image->ChooseImageDefaultsForMediaType(media);
    Ref<IFsiDirectoryItem> root;
    hr = image->get_Root(root.Out());
    if (SUCCEEDED(hr)) hr = root->AddTree(Bstr(folder.u8string()), VARIANT_FALSE);
    Ref<IFileSystemImageResult> result;
    if (SUCCEEDED(hr)) hr = image->CreateResultImage(result.Out());
    if (SUCCEEDED(hr)) hr = result->get_ImageStream(stream->Out());
    return hr;
  }

  /// Writes stream with a data writer bound to recorder under the client name.
  HRESULT WriteStream(IDiscRecorder2* recorder, IStream* stream, const std::string& client = "morvadyn") {
    Ref<IDiscFormat2Data> writer;
    HRESULT hr = CoCreateInstance(CLSID_MsftDiscFormat2Data, nullptr, CLSCTX_INPROC_SERVER,
                                  IID_IDiscFormat2Data, writer.OutVoid());
    if (SUCCEEDED(hr)) hr = writer->put_Recorder(recorder);
    if (SUCCEEDED(hr)) hr = writer->put_ClientName(Bstr(client));
    if (SUCCEEDED(hr)) writer->put_ForceMediaToBeClosed(VARIANT_TRUE);
    if (SUCCEEDED(hr)) hr = writer->Write(stream);
    return hr;
  }

  HRESULT Erase(IDiscRecorder2* recorder) {
    Ref<IDiscFormat2Erase> eraser;
    HRESULT hr = CoCreateInstance(CLSID_MsftDiscFormat2Erase, nullptr, CLSCTX_INPROC_SERVER,
                                  IID_IDiscFormat2Erase, eraser.OutVoid());
    if (SUCCEEDED(hr)) hr = eraser->put_Recorder(recorder);
    if (SUCCEEDED(hr)) hr = eraser->EraseMedia();
    return hr;
  }

  /// Builds the image of folder and writes it to the image-file recorder at imagePath.
  HRESULT BurnFolder(const fs::path& folder, const fs::path& imagePath, const std::string& volume = "TEST") {
    Ref<IDiscRecorder2> recorder;
    HRESULT hr = OpenRecorder(imagePath.string(), &recorder);
    Ref<IStream> stream;
    if (SUCCEEDED(hr)) hr = BuildImage(folder, IMAPI_MEDIA_TYPE_DISK, volume, &stream);
    if (SUCCEEDED(hr)) hr = WriteStream(recorder.Get(), stream.Get());
    return hr;
  }

 private:
  platform::ScopedClassRegistration m_registration;
  disc_contents::ScratchFolder m_scratch;
};

}  // namespace posix_test
