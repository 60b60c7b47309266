// AddTree: a walk of the source folder that adds each folder and file to the libisofs tree, with the
// platform's failure codes and an estimate of the space taken.
#include "platform/posix/directory_item.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/posix/bstr_text.h"
#include "platform/posix/file_stream.h"
#include "platform/posix/file_system_image.h"
#include "platform/posix/media_types.h"
#include "platform/posix/messages.h"

namespace platform {
namespace posix {

namespace {

// Joliet names hold at most 103 UTF-16 units (with libisofs's long-name option).
const size_t kJolietNameUnits = 103;

// The bytes of one directory record in the ISO 9660 tree (33 plus a name of up to 31 bytes plus ";1")
// and in the Joliet tree (33 plus the UTF-16 name), each padded to an even length.
struct RecordBytes {
  int64_t iso = 0;
  int64_t joliet = 0;
  void Add(size_t nameBytes, size_t nameUnits) {
    iso += (33 + static_cast<int64_t>(std::min<size_t>(nameBytes, 31) + 2) + 1) / 2 * 2;
    joliet += (33 + 2 * static_cast<int64_t>(nameUnits) + 1) / 2 * 2;
  }
  int64_t Blocks() const { return (iso + 2047) / 2048 + (joliet + 2047) / 2048; }
};

// UTF-16 units of a UTF-8 name; false when the name is not UTF-8 (the disc's names are Unicode).
bool Utf16Units(const std::string& name, size_t* units) {
  *units = 0;
  for (size_t i = 0; i < name.size();) {
    unsigned char c = static_cast<unsigned char>(name[i]);
    size_t length = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
    if (length == 0 || i + length > name.size()) return false;
    for (size_t k = 1; k < length; ++k)
      if ((static_cast<unsigned char>(name[i + k]) & 0xC0) != 0x80) return false;
    *units += length == 4 ? 2 : 1;
    i += length;
  }
  return true;
}

// The name a reader shows for a Joliet name: the characters Joliet cannot hold become "_", and readers
// drop the dots at the end (libisofs adds one to a file name without any).
std::string ReaderName(const std::string& name) {
  std::string shown = name;
  for (char& c : shown)
    if (static_cast<unsigned char>(c) < 0x20 || std::strchr("*/:;?\\", c) != nullptr) c = '_';
  while (!shown.empty() && shown.back() == '.') shown.pop_back();
  return shown;
}

HRESULT ErrnoResult(int error, bool folder) {
  switch (error) {
    case EACCES:
    case EPERM:
      return folder ? IMAPI_E_DIR_READ_ACCESS_DENIED : IMAPI_E_FILE_READ_ACCESS_DENIED;
    case ELOOP:
      return IMAPI_E_DIRECTORY_NESTED_TOO_DEEP;
    case ENOMEM:
      return E_OUTOFMEMORY;
    default:
      return IMAPI_E_READ_FAILURE;
  }
}

HRESULT IsoResult(int result) {
  switch (static_cast<unsigned int>(result)) {
    case ISO_NODE_NAME_NOT_UNIQUE:
      return IMAPI_E_DUP_NAME;
    case ISO_OUT_OF_MEM:
      return E_OUTOFMEMORY;
    case ISO_FILE_ACCESS_DENIED:
      return IMAPI_E_FILE_READ_ACCESS_DENIED;
    case ISO_RR_NAME_TOO_LONG:
      return IMAPI_E_INVALID_PATH;
    default:
      return IMAPI_E_READ_FAILURE;
  }
}

struct FolderId {
  dev_t device;
  ino_t inode;
  bool operator==(const FolderId& other) const { return device == other.device && inode == other.inode; }
};

// An entry of a disk folder as the walk found it: its name, what it leads to (links followed) and whether
// that can be read.
struct Entry {
  std::string name;
  struct stat info;
  int statError = 0;      // errno of the stat, 0 when it succeeded
  bool dangling = false;  // a link that leads nowhere
  bool readable = true;
};

// Looks up name in the open folder: relative to the folder, so each entry costs no walk of its path.
void StatEntry(int folder, Entry* entry) {
  if (fstatat(folder, entry->name.c_str(), &entry->info, 0) != 0) {
    entry->statError = errno;
    struct stat link;
    entry->dangling = entry->statError == ENOENT &&
                      fstatat(folder, entry->name.c_str(), &link, AT_SYMLINK_NOFOLLOW) == 0 &&
                      S_ISLNK(link.st_mode);
    return;
  }
  // A file that cannot be read is refused when added, not found missing when the disc is written.
  if (S_ISREG(entry->info.st_mode)) entry->readable = faccessat(folder, entry->name.c_str(), R_OK, 0) == 0;
}

// The entries of the disk folder path, by name from last to first: libisofs keeps a folder's children in a
// list sorted by name and looks for each new name from its start, so each one is found at once. The
// folder is closed again before any of them is added, so a deep tree holds no descriptor per level.
HRESULT ReadEntries(const std::string& path, std::vector<Entry>* entries) {
  int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return ErrnoResult(errno, true);
  DIR* folder = fdopendir(fd);
  if (folder == nullptr) {
    int error = errno;
    close(fd);
    return ErrnoResult(error, true);
  }
  errno = 0;
  while (dirent* item = readdir(folder)) {
    if (strcmp(item->d_name, ".") == 0 || strcmp(item->d_name, "..") == 0) continue;
    entries->emplace_back();
    entries->back().name = item->d_name;
    StatEntry(fd, &entries->back());
    errno = 0;
  }
  int error = errno;
  closedir(folder);
  if (error != 0) return ErrnoResult(error, true);
  std::sort(entries->begin(), entries->end(),
            [](const Entry& a, const Entry& b) { return strcmp(a.name.c_str(), b.name.c_str()) > 0; });
  return S_OK;
}

// libisofs renames names that meet on Joliet (both of them, with a number): refused instead, since the
// disc would hold neither name.
bool NamesMeetOnJoliet(const std::vector<Entry>& entries) {
  std::vector<std::string> shown;
  for (const Entry& entry : entries) shown.push_back(ReaderName(entry.name));
  std::sort(shown.begin(), shown.end());
  return std::adjacent_find(shown.begin(), shown.end()) != shown.end();
}

// The node's times and owner as the disk has them (ISO 9660 and Joliet record the modification time).
void CopyAttributes(IsoNode* node, const struct stat& info) {
  iso_node_set_permissions(node, info.st_mode & 07777);
  iso_node_set_uid(node, info.st_uid);
  iso_node_set_gid(node, info.st_gid);
  iso_node_set_atime(node, info.st_atime);
  iso_node_set_mtime(node, info.st_mtime);
  iso_node_set_ctime(node, info.st_ctime);
}

// One AddTree call: the image, the folders on the way down (to catch loops of links) and the blocks used.
class TreeWalk {
 public:
  TreeWalk(FileSystemImage* image) : m_pImage(image), m_usedBlocks(image->UsedBlocks()) {}

  int64_t UsedBlocks() const { return m_usedBlocks; }

  // Adds entry, found in the disk folder folderPath, to the image folder parent, counting its directory
  // records into records.
  HRESULT AddEntry(IsoDir* parent, const FolderPath& folderPath, const Entry& entry, RecordBytes* records) {
    const std::string& name = entry.name;
    size_t units = 0;
    if (!Utf16Units(name, &units) || units > kJolietNameUnits) return IMAPI_E_INVALID_PATH;
    if (entry.statError != 0) return entry.dangling ? S_OK : ErrnoResult(entry.statError, false);
    const struct stat& info = entry.info;
    if (!S_ISDIR(info.st_mode) && !S_ISREG(info.st_mode)) return S_OK;  // fifo, socket, device: no data
    records->Add(name.size(), units);
    if (S_ISREG(info.st_mode)) m_usedBlocks += (static_cast<int64_t>(info.st_size) + 2047) / 2048;
    if (OverCapacity()) return IMAPI_E_IMAGE_SIZE_LIMIT;
    if (!entry.readable) return IMAPI_E_FILE_READ_ACCESS_DENIED;
    if (S_ISREG(info.st_mode)) {
      IsoStream* stream = NewFileStream(folderPath, name, info);
      if (stream == nullptr) return E_OUTOFMEMORY;
      IsoFile* file = nullptr;
      int result = iso_image_add_new_file(m_pImage->Image(), parent, name.c_str(), stream, &file);
      if (result < 0) {
        iso_stream_unref(stream);  // not taken by a file
        return IsoResult(result);
      }
      CopyAttributes(reinterpret_cast<IsoNode*>(file), info);
      return S_OK;
    }
    IsoDir* folder = nullptr;
    int result = iso_image_add_new_dir(m_pImage->Image(), parent, name.c_str(), &folder);
    if (result < 0) return IsoResult(result);
    CopyAttributes(reinterpret_cast<IsoNode*>(folder), info);
    const std::string& above = *folderPath;
    return AddFolder(folder, above == "/" ? "/" + name : above + "/" + name,
                     FolderId{info.st_dev, info.st_ino});
  }

  // Adds the contents of the disk folder "path" (identified by id) to the image folder "target".
  HRESULT AddFolder(IsoDir* target, const std::string& path, FolderId id) {
    if (std::find(m_folders.begin(), m_folders.end(), id) != m_folders.end())
      return IMAPI_E_DIRECTORY_NESTED_TOO_DEEP;
    std::vector<Entry> entries;
    HRESULT hr = ReadEntries(path, &entries);
    if (FAILED(hr)) return hr;
    if (NamesMeetOnJoliet(entries)) return IMAPI_E_DUP_NAME;
    m_folders.push_back(id);
    FolderPath shared = std::make_shared<const std::string>(path);
    RecordBytes records;
    records.Add(1, 1);  // "." and ".."
    records.Add(1, 1);
    for (const Entry& entry : entries) {
      hr = AddEntry(target, shared, entry, &records);
      if (FAILED(hr)) break;
    }
    m_folders.pop_back();
    m_usedBlocks += records.Blocks();
    if (SUCCEEDED(hr) && OverCapacity()) hr = IMAPI_E_IMAGE_SIZE_LIMIT;
    return hr;
  }

 private:
  bool OverCapacity() const {
    return m_pImage->CapacityBlocks() != kUnlimitedBlocks && m_usedBlocks > m_pImage->CapacityBlocks();
  }

  FileSystemImage* m_pImage;
  int64_t m_usedBlocks;
  std::vector<FolderId> m_folders;
};

std::vector<IsoNode*> Children(IsoDir* folder) {
  std::vector<IsoNode*> children;
  IsoDirIter* iter = nullptr;
  if (iso_dir_get_children(folder, &iter) < 0) return children;
  IsoNode* node = nullptr;
  while (iso_dir_iter_next(iter, &node) == 1) children.push_back(node);
  iso_dir_iter_free(iter);
  return children;
}

}  // namespace

DirectoryItem::DirectoryItem(FileSystemImage* image, IsoDir* folder)
    : ComObject(IID_IFsiDirectoryItem), m_pImage(image), m_pFolder(folder) {
  m_pImage->AddRef();
}

DirectoryItem::~DirectoryItem() { m_pImage->Release(); }

HRESULT DirectoryItem::AddTree(BSTR sourceDirectory, VARIANT_BOOL includeBaseDirectory) {
  std::string given = FromBstr(sourceDirectory);
  if (given.empty()) return IMAPI_E_INVALID_PATH;
  struct stat info;
  // A folder typed the Windows way, with a trailing backslash, is the folder without it.
  if (stat(given.c_str(), &info) != 0 && given.size() > 1 && given.back() == '\\') given.pop_back();
  if (stat(given.c_str(), &info) != 0) {
    int error = errno;
    return error == ENOENT || error == ENOTDIR ? IMAPI_E_DIR_NOT_FOUND : ErrnoResult(error, true);
  }
  if (!S_ISDIR(info.st_mode)) return IMAPI_E_INVALID_PATH;
  char real[PATH_MAX];
  if (realpath(given.c_str(), real) == nullptr) return ErrnoResult(errno, true);
  std::string path = real;

  // Whatever this call adds is removed again on failure: the nodes new at the top.
  std::vector<IsoNode*> before = Children(m_pFolder);
  TakeIsoProblem();
  TreeWalk walk(m_pImage);
  HRESULT hr = S_OK;
  if (includeBaseDirectory != VARIANT_FALSE && path != "/") {
    size_t slash = path.rfind('/');
    FolderPath above = std::make_shared<const std::string>(path.substr(0, slash == 0 ? 1 : slash));
    Entry base;
    base.name = path.substr(slash + 1);
    base.info = info;
    RecordBytes records;
    hr = walk.AddEntry(m_pFolder, above, base, &records);
  } else {
    hr = walk.AddFolder(m_pFolder, path, FolderId{info.st_dev, info.st_ino});
  }
  // libisofs reports some losses only as messages; each one fails the call.
  if (!TakeIsoProblem().empty() && SUCCEEDED(hr)) hr = IMAPI_E_READ_FAILURE;
  if (FAILED(hr)) {
    for (IsoNode* node : Children(m_pFolder))
      if (std::find(before.begin(), before.end(), node) == before.end()) iso_node_remove(node);
    return hr;
  }
  m_pImage->SetUsedBlocks(walk.UsedBlocks());
  return S_OK;
}

}  // namespace posix
}  // namespace platform
