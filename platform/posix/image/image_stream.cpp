// The image stream over a libisofs burn source.
#include "platform/posix/image/image_stream.h"

#include <libburn/libburn.h>
#include <stdint.h>

#include "platform/posix/image/libisofs_header.h"

namespace platform {
namespace posix {

const IID IID_PosixImageStream = {
    0x6d6f7276, 0x6164, 0x796e, {0x73, 0x74, 0x72, 0x65, 0x61, 0x6d, 0x00, 0x01}};

ImageStream::ImageStream(::burn_source* source, int64_t dataStart)
    : ComObject(IID_IStream, &IID_PosixImageStream),
      m_pSource(source),
      m_sizeBytes(0),
      m_dataStart(dataStart),
      m_bTaken(false) {
  burn::burn_source* own = reinterpret_cast<burn::burn_source*>(source);
  m_sizeBytes = own->get_size(own);
}

ImageStream::~ImageStream() {
  // The generator thread may be blocked on a full ring buffer (never written, or a write that stopped
  // early): cancelling lets it end before the source is freed.
  burn::burn_source* source = reinterpret_cast<burn::burn_source*>(m_pSource);
  if (source->version >= 1 && source->cancel != nullptr) source->cancel(source);
  burn::burn_source_free(source);
}

::burn_source* ImageStream::TakeSource() {
  if (m_bTaken) return nullptr;
  m_bTaken = true;
  return m_pSource;
}

ImageStream* OwnStream(IStream* stream) { return FindOwnObject<ImageStream>(stream, IID_PosixImageStream); }

}  // namespace posix
}  // namespace platform
