// A disc image file as a stream: found by the walk of the source path, read through the descriptor the walk
// opened, and burnt as it is by the data writer.
#pragma once

#include <cstdint>
#include <string>

#include "platform/com.h"
#include "platform/posix/runtime/com_object.h"

struct burn_source;  // libburn's source of a track

namespace platform {
namespace posix {

/// The private interface id under which an ImageFileStream hands out itself to the data writer.
extern const IID IID_PosixImageFileStream;

/// The sectors at an image's start that a quick read-back checks besides its end (8 MiB): the system area,
/// the volume descriptors, the UDF anchor and the directory trees of most images.
constexpr int64_t kImageFileHeadSectors = 4096;

class ImageFileStream : public ComObject<ImageFileStream, IStream> {
 public:
  /// Takes over fd (open for reading, a regular file of sizeBytes); shown names the file in reasons.
  ImageFileStream(int fd, int64_t sizeBytes, std::string shown);

  HRESULT STDMETHODCALLTYPE Read(void* pv, ULONG cb, ULONG* pcbRead) override;
  HRESULT STDMETHODCALLTYPE Seek(LARGE_INTEGER dlibMove, DWORD dwOrigin,
                                 ULARGE_INTEGER* plibNewPosition) override;
  HRESULT STDMETHODCALLTYPE Stat(STATSTG* pstatstg, DWORD grfStatFlag) override;

  /// The file's size when it was opened: what is burnt.
  int64_t SizeBytes() const { return m_sizeBytes; }
  /// A source of the file's bytes from its first, for the one write of this stream (the stream keeps it and
  /// frees it); null when it was taken before or memory runs out. Its reads fail once the file is no longer
  /// SizeBytes long or cannot be read.
  ::burn_source* TakeSource();
  /// Why a read of the source failed ("" while none did): the file changed size or could not be read.
  std::string ReadProblem() const;
  /// Why the bytes the source gave are not the file's as it was opened ("" when they are): a read failed,
  /// or the file has changed size since. Asked once the write is over.
  std::string Problem() const;

 private:
  ~ImageFileStream() override;

  int m_fd;
  int64_t m_sizeBytes;
  uint64_t m_position;  // of Read and Seek
  std::string m_shown;
  ::burn_source* m_pSource;
  bool m_bTaken;
};

/// The posix image file stream behind an IStream, or null for another. No reference is added.
ImageFileStream* OwnImageFileStream(IStream* stream);

/// SHCreateStreamOnFileEx's opener on Linux: path is walked as a source folder is (a link of another user's
/// only to what that user could read), and the regular file it names is read through the descriptor the walk
/// opened, never opened again by its name. A failure has the system's result code (the file or a folder on
/// its way not found, access denied); where the code cannot say why, the reason goes to standard error.
HRESULT OpenImageFileStream(const WCHAR* path, DWORD mode, IStream** stream);

}  // namespace posix
}  // namespace platform
