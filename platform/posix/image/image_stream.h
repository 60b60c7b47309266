// The image stream handed out by the image result: a libisofs burn source, written once by the data writer.
#pragma once

#include <cstdint>

#include "platform/imapi2.h"
#include "platform/posix/runtime/com_object.h"

struct burn_source;  // libisofs's and libburn's image source

namespace platform {
namespace posix {

/// The private interface id under which an ImageStream hands out itself to the data writer.
extern const IID IID_PosixImageStream;

class ImageStream : public ComObject<ImageStream, IStream> {
 public:
  /// Takes over source, whose generator thread is already running; dataStart: the first sector of the
  /// files' data (0 when unknown).
  explicit ImageStream(::burn_source* source, int64_t dataStart = 0);

  int64_t SizeBytes() const { return m_sizeBytes; }
  /// The sectors before the files' data: system area, volume descriptors and directory trees.
  int64_t DataStart() const { return m_dataStart; }
  /// The source for the one write of this stream; null when it was taken before.
  ::burn_source* TakeSource();

 private:
  /// Stops the generator if the image was not read to its end, and frees the source.
  ~ImageStream() override;

  ::burn_source* m_pSource;
  int64_t m_sizeBytes;
  int64_t m_dataStart;
  bool m_bTaken;
};

/// The posix stream behind an IStream, or null for a foreign one. No reference is added.
ImageStream* OwnStream(IStream* stream);

}  // namespace posix
}  // namespace platform
