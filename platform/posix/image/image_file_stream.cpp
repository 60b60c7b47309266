// The image file stream, its opening through the source walk, and the burn source over its descriptor.
#include "platform/posix/image/image_file_stream.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>
#include <new>

#include "platform/posix/image/burn_source.h"
#include "platform/posix/image/source_reader.h"
#include "platform/posix/process/messages.h"

namespace platform {
namespace posix {

const IID IID_PosixImageFileStream = {
    0x6d6f7276, 0x6164, 0x796e, {0x69, 0x6d, 0x61, 0x67, 0x65, 0x66, 0x00, 0x01}};

namespace {

// What the burn source reads: the stream's descriptor (the stream outlives the source), the file's size as
// it was opened, and why a read failed.
struct FileSource {
  int fd = -1;
  int64_t size = 0;
  int64_t offset = 0;  // of the next read
  std::string shown;
  std::mutex mutex;  // the reads run on libburn's thread
  std::string problem;
};

FileSource* Of(burn::burn_source* source) { return static_cast<FileSource*>(source->data); }

// Why the file is not as it was opened: its size changed, or it cannot be looked at; "" when it is as it was.
std::string SizeProblem(int fd, int64_t size, const std::string& shown) {
  struct stat info;
  if (fstat(fd, &info) != 0) return shown + " cannot be looked at while it is burnt: " + strerror(errno);
  if (info.st_size == size) return std::string();
  return shown + " changed size while it was burnt (from " + std::to_string(size) + " to " +
         std::to_string(info.st_size) + " bytes)";
}

// Full reads up to the size the file had; -1 from the first that finds the file changed or unreadable.
int ReadFileSource(burn::burn_source* source, unsigned char* out, int size) {
  FileSource* file = Of(source);
  std::lock_guard<std::mutex> lock(file->mutex);
  if (!file->problem.empty()) return -1;
  int want = static_cast<int>(std::min<int64_t>(size, file->size - file->offset));
  if (want <= 0) return 0;
  file->problem = SizeProblem(file->fd, file->size, file->shown);
  int done = 0;
  while (file->problem.empty() && done < want) {
    ssize_t got = pread(file->fd, out + done, static_cast<size_t>(want - done), file->offset + done);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0)
      file->problem = file->shown + " could not be read while it was burnt: " + strerror(errno);
    else if (got == 0)
      file->problem = SizeProblem(file->fd, file->size, file->shown);
    if (got == 0 && file->problem.empty()) file->problem = file->shown + " ended early while it was burnt";
    if (got > 0) done += static_cast<int>(got);
  }
  if (!file->problem.empty()) return -1;
  file->offset += done;
  return done;
}

off_t FileSourceSize(burn::burn_source* source) { return Of(source)->size; }

// libburn pads a track past the source's end itself: the file is not told.
int SetFileSourceSize(burn::burn_source*, off_t) { return 1; }

int CancelFileSource(burn::burn_source*) { return 1; }

void FreeFileSource(burn::burn_source* source) { delete Of(source); }

// The system's result code for an errno of the walk.
HRESULT ResultOf(int error) {
  switch (error) {
    case ENOENT:
      return MakeResult(0x80070002);  // the file was not found
    case ENOTDIR:
    case ELOOP:
      return MakeResult(0x80070003);  // a folder on its way was not found
    case ENAMETOOLONG:
      return MakeResult(0x800700CE);  // the name is too long
    case ENOMEM:
      return E_OUTOFMEMORY;
    case EACCES:
    case EPERM:
      return E_ACCESSDENIED;
    default:
      return E_FAIL;
  }
}

}  // namespace

ImageFileStream::ImageFileStream(int fd, int64_t sizeBytes, std::string shown)
    : ComObject(IID_IStream, &IID_PosixImageFileStream),
      m_fd(fd),
      m_sizeBytes(sizeBytes),
      m_position(0),
      m_shown(std::move(shown)),
      m_pSource(nullptr),
      m_bTaken(false) {}

ImageFileStream::~ImageFileStream() {
  if (m_pSource != nullptr) burn::burn_source_free(reinterpret_cast<burn::burn_source*>(m_pSource));
  close(m_fd);
}

HRESULT ImageFileStream::Read(void* pv, ULONG cb, ULONG* pcbRead) {
  if (pcbRead != nullptr) *pcbRead = 0;
  if (pv == nullptr) return STG_E_INVALIDPOINTER;
  ULONG done = 0;
  while (done < cb) {
    ssize_t got =
        pread(m_fd, static_cast<char*>(pv) + done, cb - done, static_cast<off_t>(m_position + done));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return E_FAIL;
    if (got == 0) break;
    done += static_cast<ULONG>(got);
  }
  m_position += done;
  if (pcbRead != nullptr) *pcbRead = done;
  return done == cb ? S_OK : S_FALSE;
}

HRESULT ImageFileStream::Seek(LARGE_INTEGER dlibMove, DWORD dwOrigin, ULARGE_INTEGER* plibNewPosition) {
  int64_t base = dwOrigin == STREAM_SEEK_SET   ? 0
                 : dwOrigin == STREAM_SEEK_CUR ? static_cast<int64_t>(m_position)
                 : dwOrigin == STREAM_SEEK_END ? m_sizeBytes
                                               : -1;
  if (base < 0) return STG_E_INVALIDFUNCTION;
  int64_t position = base + dlibMove.QuadPart;
  if (position < 0) return STG_E_INVALIDFUNCTION;
  m_position = static_cast<uint64_t>(position);
  if (plibNewPosition != nullptr) plibNewPosition->QuadPart = m_position;
  return S_OK;
}

HRESULT ImageFileStream::Stat(STATSTG* pstatstg, DWORD) {
  if (pstatstg == nullptr) return STG_E_INVALIDPOINTER;
  // No name is given (as with STATFLAG_NONAME): the caller knows which file it opened.
  *pstatstg = STATSTG{};
  pstatstg->type = STGTY_STREAM;
  pstatstg->cbSize.QuadPart = static_cast<ULONGLONG>(m_sizeBytes);
  pstatstg->grfMode = STGM_READ | STGM_SHARE_DENY_WRITE;
  return S_OK;
}

::burn_source* ImageFileStream::TakeSource() {
  if (m_bTaken) return nullptr;
  m_bTaken = true;
  FileSource* file = new (std::nothrow) FileSource;
  burn::burn_source* source = file == nullptr
                                  ? nullptr
                                  : NewBurnSource(file, {ReadFileSource, FileSourceSize, SetFileSourceSize,
                                                         FreeFileSource, CancelFileSource});
  if (source == nullptr) {
    delete file;
    return nullptr;
  }
  file->fd = m_fd;
  file->size = m_sizeBytes;
  file->shown = m_shown;
  posix_fadvise(m_fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  m_pSource = reinterpret_cast<::burn_source*>(source);
  return m_pSource;
}

std::string ImageFileStream::ReadProblem() const {
  if (m_pSource == nullptr) return std::string();
  FileSource* file = Of(reinterpret_cast<burn::burn_source*>(m_pSource));
  std::lock_guard<std::mutex> lock(file->mutex);
  return file->problem;
}

std::string ImageFileStream::Problem() const {
  std::string problem = ReadProblem();
  // A file that grew or shrank once its last byte was read is not the image the disc holds either.
  return problem.empty() ? SizeProblem(m_fd, m_sizeBytes, m_shown) : problem;
}

ImageFileStream* OwnImageFileStream(IStream* stream) {
  return FindOwnObject<ImageFileStream>(stream, IID_PosixImageFileStream);
}

HRESULT OpenImageFileStream(const WCHAR* path, DWORD, IStream** stream) {
  if (stream == nullptr) return E_POINTER;
  *stream = nullptr;
  int bytes = path == nullptr ? 0 : WideCharToMultiByte(CP_UTF8, 0, path, -1, nullptr, 0, nullptr, nullptr);
  if (bytes <= 1) return MakeResult(0x80070003);
  std::string given(static_cast<size_t>(bytes), '\0');
  WideCharToMultiByte(CP_UTF8, 0, path, -1, &given[0], bytes, nullptr, nullptr);
  given.resize(static_cast<size_t>(bytes - 1));
  SourceRoot root = ResolveSourceRoot(given);
  if (root.error != 0) {
    // Not found says it all; a link refused or a folder on the way that cannot be passed needs its reason.
    if (root.error != ENOENT) ReportProblem(root.problem);
    return ResultOf(root.error);
  }
  if (!S_ISREG(root.info.st_mode)) {
    ReportProblem(given + " is not a regular file: a disc image is read from one");
    return E_ACCESSDENIED;
  }
  // The file the walk found, opened for reading through its descriptor (its name may lead elsewhere by now).
  std::string why;
  int fd = OpenFoundFile(root.fd.Get(), root.found, root.reader, &why);
  if (fd < 0) {
    int error = errno;
    ReportProblem(given + ": " + why);
    return ResultOf(error);
  }
  struct stat info;
  if (fstat(fd, &info) != 0) {
    ReportProblem(given + ": " + strerror(errno));
    close(fd);
    return E_FAIL;
  }
  *stream = new (std::nothrow) ImageFileStream(fd, static_cast<int64_t>(info.st_size), given);
  if (*stream == nullptr) {
    close(fd);
    return E_OUTOFMEMORY;
  }
  return S_OK;
}

}  // namespace posix
}  // namespace platform
