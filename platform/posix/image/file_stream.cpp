// A libisofs stream class over the source files: one open and one large read after another per file.
#include "platform/posix/image/file_stream.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>
#include <new>

#include "platform/posix/process/messages.h"

namespace platform {
namespace posix {

namespace {

// libisofs asks for 2 KiB at a time; the file is read in blocks of this size (or its own size when
// smaller), a system call per 128 KiB. libisofs reads one file after another, so one such block is held.
const size_t kReadBytes = 128 * 1024;

// Identifies this class's streams among libisofs's when it looks for files to write only once.
const unsigned int kStreamFamily = 0x6d6f7276;

// libisofs's header leaves struct iso_stream undefined in C++, since its first member is named "class";
// this is its layout under names C++ allows, as that header asks of C++ users.
struct StreamObject {
  IsoStreamIface* methods;
  int refcount;
  void* data;
};

// The file while libisofs reads it.
struct OpenFile {
  int fd = -1;
  char* buffer = nullptr;
  size_t capacity = 0;
  size_t start = 0;       // next byte of buffer to hand out
  size_t end = 0;         // bytes of buffer filled
  int64_t readBytes = 0;  // bytes read from the file so far
};

struct FileData {
  SourceFolderRef folder;
  std::string name;
  int64_t size;
  FoundFile found;
  SourceReader reader;
  OpenFile* open;
};

FileData* Data(IsoStream* stream) {
  return static_cast<FileData*>(reinterpret_cast<StreamObject*>(stream)->data);
}

int OpenError(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR:
      return ISO_FILE_DOESNT_EXIST;
    case EACCES:
    case EPERM:
      return ISO_FILE_ACCESS_DENIED;
    case ENOMEM:
      return ISO_OUT_OF_MEM;
    default:
      return ISO_FILE_ERROR;
  }
}

int CloseFile(IsoStream* stream) {
  FileData* data = Data(stream);
  if (data->open == nullptr) return ISO_FILE_NOT_OPENED;
  close(data->open->fd);
  free(data->open->buffer);
  delete data->open;
  data->open = nullptr;
  return ISO_SUCCESS;
}

// The first failure Report told since ForgetSourceFileFailure.
std::mutex& FailureMutex() {
  static std::mutex mutex;
  return mutex;
}
std::string& FirstFailure() {
  static std::string text;
  return text;
}

// Why the file cannot be written to the disc, with its path, on standard error. Called on libisofs's
// generator thread; the write fails on the error code that follows.
void Report(const FileData* data, const std::string& why) {
  std::string text = data->folder->Shown(data->name) + ": " + why;
  ReportProblem(text);
  std::lock_guard<std::mutex> hold(FailureMutex());
  if (FirstFailure().empty()) FirstFailure() = text;
}

// Opens the file the walk found: its name is looked up again (it may lead elsewhere by now) without opening
// what it leads to, and that is opened for reading only while it is the very file the walk found (and, for
// a link of another user's, checked that its owner could read). An empty file is checked for growth at once
// (libisofs reads nothing of it); any other's size is checked by its last read.
int OpenFileStream(IsoStream* stream) {
  FileData* data = Data(stream);
  if (data->open != nullptr) return ISO_FILE_ALREADY_OPENED;
  std::string why;
  int fd = data->folder->OpenFile(data->name, data->found, data->reader, &why);
  if (fd < 0) {
    int error = errno;
    Report(data, why);
    return error == ESTALE ? ISO_FILE_ERROR : OpenError(error);
  }
  OpenFile* file = new (std::nothrow) OpenFile;
  size_t capacity = static_cast<size_t>(std::min<int64_t>(kReadBytes, data->size)) + 1;
  char* buffer = static_cast<char*>(malloc(capacity));
  if (file == nullptr || buffer == nullptr) {
    delete file;
    free(buffer);
    close(fd);
    return ISO_OUT_OF_MEM;
  }
  file->fd = fd;
  file->buffer = buffer;
  file->capacity = capacity;
  data->open = file;
  if (data->size > 0) return ISO_SUCCESS;
  ssize_t got = 0;
  do {
    got = read(fd, buffer, 1);
  } while (got < 0 && errno == EINTR);
  if (got == 0) return ISO_SUCCESS;
  Report(data, got > 0 ? "it was empty when the image was laid out and holds data now" : strerror(errno));
  return got > 0 ? 2 : ISO_FILE_READ_ERROR;
}

// Hands out up to count bytes of the first size bytes of the file. The read that reaches the size asks for
// one byte more, so a file that grew since it was added is found as surely as one that ends early: either
// is a read error, never a disc with a cut or padded file.
int ReadFileStream(IsoStream* stream, void* buffer, size_t count) {
  FileData* data = Data(stream);
  OpenFile* file = data->open;
  if (file == nullptr) return ISO_FILE_NOT_OPENED;
  char* out = static_cast<char*>(buffer);
  size_t done = 0;
  while (done < count) {
    if (file->start == file->end) {
      int64_t left = data->size - file->readBytes;
      if (left == 0) break;
      // Short of the end, a block one byte smaller than the buffer, so the last read always has room for
      // the byte more.
      int64_t capacity = static_cast<int64_t>(file->capacity);
      size_t want = static_cast<size_t>(left < capacity ? left + 1 : capacity - 1);
      ssize_t got = read(file->fd, file->buffer, want);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0 || got > left) {
        Report(data, got < 0   ? strerror(errno)
                     : got > 0 ? "it grew since the image was laid out"
                               : "it shrank since the image was laid out");
        return ISO_FILE_READ_ERROR;
      }
      file->start = 0;
      file->end = static_cast<size_t>(got);
      file->readBytes += got;
    }
    size_t part = std::min(count - done, file->end - file->start);
    std::copy(file->buffer + file->start, file->buffer + file->start + part, out + done);
    file->start += part;
    done += part;
  }
  return static_cast<int>(done);
}

off_t FileStreamSize(IsoStream* stream) { return static_cast<off_t>(Data(stream)->size); }

int IsRepeatable(IsoStream*) { return 1; }

void FileStreamId(IsoStream* stream, unsigned int* family, dev_t* device, ino_t* inode) {
  *family = kStreamFamily;
  *device = Data(stream)->found.device;
  *inode = Data(stream)->found.inode;
}

// libisofs frees the stream object itself after this.
void FreeFileStream(IsoStream* stream) {
  FileData* data = Data(stream);
  if (data->open != nullptr) CloseFile(stream);
  delete data;
}

// The size is the one taken when the file was added; a change shows when the file is opened.
int KeepSize(IsoStream*) { return ISO_SUCCESS; }

IsoStream* NoInputStream(IsoStream*, int) { return nullptr; }

int NoClone(IsoStream*, IsoStream**, int) { return ISO_STREAM_NO_CLONE; }

IsoStreamIface kFileStreamClass = {
    4,  // the interface version whose members are all given below
    {'u', 's', 'e', 'r'},
    OpenFileStream,
    CloseFile,
    FileStreamSize,
    ReadFileStream,
    IsRepeatable,
    FileStreamId,
    FreeFileStream,
    KeepSize,
    NoInputStream,
    nullptr,  // libisofs compares two streams by their ids
    NoClone,
};

}  // namespace

IsoStream* NewFileStream(const SourceFolderRef& folder, const std::string& name, int64_t size,
                         const FoundFile& found, const SourceReader& reader) {
  // libisofs releases the object with free(): it must come from malloc.
  StreamObject* stream = static_cast<StreamObject*>(malloc(sizeof(StreamObject)));
  FileData* data = new (std::nothrow) FileData{folder, name, size, found, reader, nullptr};
  if (stream == nullptr || data == nullptr) {
    free(stream);
    delete data;
    return nullptr;
  }
  stream->methods = &kFileStreamClass;
  stream->refcount = 1;
  stream->data = data;
  return reinterpret_cast<IsoStream*>(stream);
}

std::string SourceFileFailure() {
  std::lock_guard<std::mutex> hold(FailureMutex());
  return FirstFailure();
}

void ForgetSourceFileFailure() {
  std::lock_guard<std::mutex> hold(FailureMutex());
  FirstFailure().clear();
}

}  // namespace posix
}  // namespace platform
