// The result image of MsftFileSystemImage: it holds the image stream until it is asked for.
#pragma once

#include "platform/imapi2.h"
#include "platform/posix/image/image_stream.h"
#include "platform/posix/runtime/com_object.h"

namespace platform {
namespace posix {

class ImageResult : public ComObject<ImageResult, IFileSystemImageResult> {
 public:
  /// Keeps one reference to stream.
  explicit ImageResult(ImageStream* stream);

  /// A new reference to the image stream.
  HRESULT STDMETHODCALLTYPE get_ImageStream(IStream** pVal) override;

 private:
  ~ImageResult() override;

  ImageStream* m_pStream;
};

}  // namespace posix
}  // namespace platform
