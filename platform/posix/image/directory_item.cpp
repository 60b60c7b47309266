// AddTree: a walk of the source folder that adds each folder and file to the libisofs tree, with the
// platform's failure codes and an estimate of the space taken.
#include "platform/posix/image/directory_item.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/posix/drives/media_types.h"
#include "platform/posix/image/file_stream.h"
#include "platform/posix/image/file_system_image.h"
#include "platform/posix/image/source_folder.h"
#include "platform/posix/image/source_notes.h"
#include "platform/posix/image/source_reader.h"
#include "platform/posix/process/interrupt_guard.h"
#include "platform/posix/process/messages.h"
#include "platform/posix/recorders/exclusive_lock.h"
#include "platform/posix/runtime/bstr_text.h"
#include "platform/posix/trust/trusted_path.h"
#include "platform/utf8.h"

namespace platform {
namespace posix {

namespace {

// Joliet names hold at most 103 UTF-16 units (with libisofs's long-name option).
const size_t kJolietNameUnits = 103;

// libisofs lays out and writes its trees by recursion, a few hundred bytes of stack per level (it runs out
// of 8 MiB between 20,000 and 30,000 levels, of 1 MiB near 4,000). A tree deeper than a level per KiB of
// the stack limit, or than 4096 levels, is refused: paths that deep are far beyond what readers open by
// name (4096 bytes), so no useful disc is lost.
const size_t kMaxFolderDepth = 4096;
const size_t kStackBytesPerLevel = 1024;

size_t MaxFolderDepth() {
  struct rlimit stack;
  if (getrlimit(RLIMIT_STACK, &stack) != 0 || stack.rlim_cur == RLIM_INFINITY) return kMaxFolderDepth;
  return std::min<size_t>(kMaxFolderDepth, static_cast<size_t>(stack.rlim_cur / kStackBytesPerLevel));
}

// ISO 9660 numbers an image's blocks in 32 bits: past 8 TiB libisofs's block addresses wrap around and
// the image is wrong (a 10 TiB source came out as 2 TiB of image). The margin covers what the estimate of
// the directory records leaves out.
const int64_t kMaxImageBlocks = 0xFFFFFFFFll - (1 << 19);

// The path tables of ISO 9660 and Joliet number the folders in 16 bits: libisofs writes the numbers of any
// beyond cut short, and a reader that finds folders by the tables then finds the wrong ones.
const int64_t kMaxFolders = 65535;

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

// The Joliet name libisofs makes of a source name (UTF-16, long names), and the name a reader shows for it.
struct JolietName {
  std::string written;    // the characters Joliet cannot hold, controls and * / : ; ? \, become "_"
  std::string shown;      // written without the dots and blanks at its end, which readers drop (Linux's
                          // isofs the dots, Windows both)
  size_t units = 0;       // its length in UTF-16 units
  size_t characters = 0;  // and in characters (code points)
};

// Names that shown makes equal would be renamed by libisofs or shown as one, so it is what two names of one
// folder are compared by. False when the name is not well-formed UTF-8, whose bytes libisofs would turn into
// "_" one by one.
bool MakeJolietName(const std::string& name, JolietName* joliet) {
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(name.data());
  *joliet = JolietName();
  for (size_t i = 0; i < name.size();) {
    size_t start = i;
    int32_t cp = DecodeUtf8(bytes, name.size(), i);
    if (cp < 0) return false;
    joliet->units += cp > 0xFFFF ? 2 : 1;
    joliet->characters += 1;
    if (cp < 0x20 || (cp < 0x80 && std::strchr("*/:;?\\", static_cast<char>(cp)) != nullptr))
      joliet->written.push_back('_');
    else
      joliet->written.append(name, start, i - start);
  }
  joliet->shown = joliet->written;
  while (!joliet->shown.empty() && (joliet->shown.back() == '.' || joliet->shown.back() == ' '))
    joliet->shown.pop_back();
  return true;
}

// "N characters long", counted as the user counts them, with the UTF-16 units Joliet counts where they
// differ (a character beyond U+FFFF takes two).
std::string NameLength(const JolietName& joliet) {
  if (joliet.units == joliet.characters) return std::to_string(joliet.characters) + " characters long";
  return std::to_string(joliet.characters) + " characters long (" + std::to_string(joliet.units) +
         " UTF-16 units, as Joliet counts)";
}

// A path for a message: cut short in the middle when long, its bytes that are not UTF-8 and its control
// characters as \xNN, so the user can tell what a name holds.
std::string Shown(const SourceFolderRef& folder, const std::string& name) {
  return EscapedName(folder->Shown(name));
}

// The code of a failed system call on the source; the line of the code cannot name the path or the cause,
// which go to standard error.
HRESULT ReadFailure(int error, bool folder, const std::string& where) {
  if (error == ENOMEM) return E_OUTOFMEMORY;
  ReportProblem(where + ": " + strerror(error));
  switch (error) {
    case ELOOP:  // a link that leads to itself, or a loop of links
      return IMAPI_E_ISO9660_LEVELS;
    case ENAMETOOLONG:
      return IMAPI_E_INVALID_PATH;
    default:  // access denied, and every other reason a folder or file cannot be read
      return folder ? IMAPI_E_DATA_STREAM_READ_FAILURE : IMAPI_E_DATA_STREAM_CREATE_FAILURE;
  }
}

// The code of a failed libisofs call that adds a node.
HRESULT IsoResult(int result, const std::string& where) {
  switch (static_cast<unsigned int>(result)) {
    case ISO_NODE_NAME_NOT_UNIQUE:
      ReportProblem(where + ": the image already holds this name (from what was added before)");
      return IMAPI_E_DUP_NAME;
    case ISO_OUT_OF_MEM:
      return E_OUTOFMEMORY;
    default:  // a name libisofs will not take
      ReportProblem(where + ": " + iso_error_to_msg(result));
      return IMAPI_E_INVALID_PATH;
  }
}

// What a fifo, socket or device is, for the line that tells it was left out.
std::string DataLessKind(mode_t mode) {
  if (S_ISFIFO(mode)) return "a fifo";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISCHR(mode)) return "a character device";
  return "neither a file nor a folder";
}

struct FolderId {
  dev_t device;
  ino_t inode;
  bool operator==(const FolderId& other) const { return device == other.device && inode == other.inode; }
};

// An entry of a disk folder as the walk found it: its name, what it leads to (links followed), whether
// that can be read, and on whose behalf.
struct Entry {
  std::string name;
  struct stat info;
  FoundFile found;        // what it is, for the write to find again
  int statError = 0;      // errno of the look-up, 0 when it succeeded
  bool dangling = false;  // a link that leads nowhere
  bool readable = true;
  size_t units = 0;        // of the Joliet name, in UTF-16 units
  SourceReader reader;     // whose reading it stands for (another user's, below their link)
  std::string refused;     // why that reader could not have read it; empty when it could
  SourceFolderRef folder;  // for the folder the walk starts from: that folder
  bool badName = false;    // a name the disc cannot hold: not added (a folder is still walked, for its names)
};

// Looks name up in the folder as its reader does (LookUpEntry): what the entry is, is what the write must
// find again when it opens the file.
void StatEntry(const SourceFolderAt& folder, const SourceReader& reader, Entry* entry) {
  SourceEntry found;
  LookUpEntry(folder, entry->name, reader, false, &found);
  entry->info = found.look.info;
  entry->found = found.look.found;
  entry->reader = found.reader;
  entry->statError = found.error;
  entry->dangling = found.error == ENOENT && S_ISLNK(found.look.info.st_mode);
  entry->refused = found.refused;
  entry->readable = found.readable;
}

// libisofs renames names that meet on Joliet (both of them, with a number): refused instead, since the
// disc would hold neither name. A name that is not UTF-8, or too long for Joliet, is refused as well. Every
// refused name of the folder is marked and told (the path and the reason), and the first refusal's code
// returned; each name written otherwise is told too.
HRESULT CheckNames(const SourceFolderRef& folder, std::vector<Entry>* entries, SourceNotes* notes) {
  HRESULT first = S_OK;
  auto refuse = [&](Entry& entry, HRESULT code, const std::string& text) {
    entry.badName = true;
    notes->Refused(text);
    if (SUCCEEDED(first)) first = code;
  };
  std::vector<std::pair<std::string, size_t>> shown;
  std::vector<std::string> written(entries->size());
  for (size_t i = 0; i < entries->size(); ++i) {
    Entry& entry = (*entries)[i];
    JolietName joliet;
    if (!MakeJolietName(entry.name, &joliet)) {
      refuse(entry, IMAPI_E_INVALID_PATH, Shown(folder, entry.name) + ": the name is not valid UTF-8");
      continue;
    }
    entry.units = joliet.units;
    if (entry.units > kJolietNameUnits) {
      refuse(entry, IMAPI_E_INVALID_PATH,
             Shown(folder, entry.name) + ": the name is " + NameLength(joliet) + "; Joliet holds " +
                 std::to_string(kJolietNameUnits));
      continue;
    }
    shown.emplace_back(joliet.shown, i);
    written[i] = joliet.written;
  }
  std::sort(shown.begin(), shown.end());
  for (size_t start = 0; start < shown.size();) {
    size_t end = start + 1;
    while (end < shown.size() && shown[end].first == shown[start].first) ++end;
    if (end - start > 1) {
      // A blank at the end, which tells the names apart, is shown between quotes.
      auto visible = [](const std::string& name) {
        return !name.empty() && name.back() == ' ' ? "\"" + EscapedName(name) + "\"" : EscapedName(name);
      };
      std::string names = visible(Shown(folder, (*entries)[shown[start].second].name));
      for (size_t k = start + 1; k < end; ++k)
        names += (k + 1 == end ? " and " : ", ") + visible((*entries)[shown[k].second].name);
      std::string why = (end - start == 2 ? ": both" : ": all") + std::string(" would show as \"") +
                        shown[start].first + "\" on the disc";
      refuse((*entries)[shown[start].second], IMAPI_E_DUP_NAME, names + why);
      for (size_t k = start + 1; k < end; ++k) (*entries)[shown[k].second].badName = true;
    }
    start = end;
  }
  for (size_t i = 0; i < entries->size(); ++i) {
    const Entry& entry = (*entries)[i];
    if (!entry.badName && written[i] != entry.name) notes->Renamed(Shown(folder, entry.name), written[i]);
  }
  return first;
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

// One AddTree call: the image, the folders on the way down (to catch loops of links and trees too deep),
// the blocks used, and the signals that stop it.
class TreeWalk {
 public:
  TreeWalk(FileSystemImage* image, const InterruptGuard& guard)
      : m_pImage(image),
        m_guard(guard),
        m_usedBlocks(image->UsedBlocks()),
        m_folderCount(image->Folders()),
        m_maxDepth(MaxFolderDepth()),
        m_targets(HeldTargetFiles()) {}
  TreeWalk(const TreeWalk&) = delete;
  TreeWalk& operator=(const TreeWalk&) = delete;

  int64_t UsedBlocks() const { return m_usedBlocks; }
  int64_t Folders() const { return m_folderCount; }
  SourceNotes& Notes() { return m_notes; }

  // A folder of the image that AddEntry made, with the disk folder whose contents go into it and whose
  // reading they stand for.
  struct NewFolder {
    IsoDir* target = nullptr;
    SourceFolderRef folder;
    FolderId id{};
    SourceReader reader;
  };

  // Adds entry, found in the disk folder folder, to the image folder parent, counting its directory
  // records into records. Its name has passed CheckNames. A folder is added empty and returned in
  // newFolder, for AddFolder to fill.
  HRESULT AddEntry(IsoDir* parent, const SourceFolderRef& folder, const Entry& entry, RecordBytes* records,
                   NewFolder* newFolder) {
    const std::string& name = entry.name;
    if (entry.statError != 0) {
      if (!entry.dangling) return ReadFailure(entry.statError, false, Shown(folder, name));
      m_notes.LeftOut(Shown(folder, name), "a symbolic link that leads nowhere");
      return S_OK;
    }
    const struct stat& info = entry.info;
    if (!entry.refused.empty()) {
      ReportProblem(Shown(folder, name) + ": " + entry.refused);
      return S_ISREG(info.st_mode) ? IMAPI_E_DATA_STREAM_CREATE_FAILURE : IMAPI_E_DATA_STREAM_READ_FAILURE;
    }
    if (!S_ISDIR(info.st_mode) && !S_ISREG(info.st_mode)) {
      m_notes.LeftOut(Shown(folder, name), DataLessKind(info.st_mode) + ", which holds no data");
      return S_OK;
    }
    if (entry.badName && !S_ISDIR(info.st_mode)) return S_OK;
    if (IsTarget(info)) {
      m_notes.LeftOut(Shown(folder, name), "it is the image file this write fills");
      return S_OK;
    }
    records->Add(name.size(), entry.units);
    if (S_ISREG(info.st_mode)) m_usedBlocks += (static_cast<int64_t>(info.st_size) + 2047) / 2048;
    if (OverCapacity(Shown(folder, name))) return IMAPI_E_IMAGE_SIZE_LIMIT;
    if (!entry.readable) return ReadFailure(EACCES, false, Shown(folder, name));
    if (S_ISREG(info.st_mode)) {
      IsoStream* stream = NewFileStream(folder, name, info.st_size, entry.found, entry.reader);
      if (stream == nullptr) return E_OUTOFMEMORY;
      IsoFile* file = nullptr;
      int result = iso_image_add_new_file(m_pImage->Image(), parent, name.c_str(), stream, &file);
      if (result < 0) {
        iso_stream_unref(stream);  // not taken by a file
        return IsoResult(result, Shown(folder, name));
      }
      CopyAttributes(reinterpret_cast<IsoNode*>(file), info);
      return S_OK;
    }
    if (++m_folderCount > kMaxFolders) {
      ReportProblem(Shown(folder, name) + ": one folder more than the " + std::to_string(kMaxFolders) +
                    " an image numbers");
      return IMAPI_E_TOO_MANY_DIRS;
    }
    IsoDir* child = nullptr;
    int result = iso_image_add_new_dir(m_pImage->Image(), parent, name.c_str(), &child);
    if (result < 0) return IsoResult(result, Shown(folder, name));
    CopyAttributes(reinterpret_cast<IsoNode*>(child), info);
    newFolder->target = child;
    newFolder->folder = entry.folder
                            ? entry.folder
                            : std::make_shared<const SourceFolder>(folder, name, entry.found, entry.reader);
    newFolder->id = FolderId{info.st_dev, info.st_ino};
    newFolder->reader = entry.reader;
    return S_OK;
  }

  // Adds the contents of the disk folder (identified by id) to the image folder target, and those of the
  // folders below it. The folders on the way down are kept on a list of their own rather than on the
  // stack, which a tree thousands of levels deep would overflow. A name the disc cannot hold does not stop
  // the walk, which goes on to find every other one: its code is the result, as the first failure met.
  HRESULT AddFolder(IsoDir* target, const SourceFolderRef& folder, FolderId id, const SourceReader& reader) {
    HRESULT hr = WalkFolder(target, folder, id, reader);
    return hr != E_IMAPI_REQUEST_CANCELLED && FAILED(m_badNames) ? m_badNames : hr;
  }

 private:
  HRESULT WalkFolder(IsoDir* target, const SourceFolderRef& folder, FolderId id, const SourceReader& reader) {
    HRESULT hr = Enter(target, folder, id, reader);
    while (!m_levels.empty()) {
      Level& level = m_levels.back();
      if (FAILED(hr) || level.next == level.entries.size()) {
        HRESULT left = Leave();
        if (SUCCEEDED(hr)) hr = left;
        continue;
      }
      NewFolder child;
      const Entry& entry = level.entries[level.next++];
      hr = m_guard.Interrupted() ? E_IMAPI_REQUEST_CANCELLED
                                 : AddEntry(level.target, level.folder, entry, &level.records, &child);
      if (SUCCEEDED(hr) && child.target != nullptr)
        hr = Enter(child.target, child.folder, child.id, child.reader);
    }
    return hr;
  }

  // Whether the regular file described by info is the target of a recorder this process holds: the image
  // file the write fills, which a source folder may hold (it would go on the disc as an empty copy of
  // itself, or one cut short).
  bool IsTarget(const struct stat& info) const {
    return S_ISREG(info.st_mode) && std::find(m_targets.begin(), m_targets.end(),
                                              std::make_pair(info.st_dev, info.st_ino)) != m_targets.end();
  }

  // A folder on the way down: where its contents go, what they are, and how far they are added.
  struct Level {
    IsoDir* target;
    SourceFolderRef folder;
    FolderId id;
    SourceReader reader;
    std::vector<Entry> entries;
    size_t next;
    RecordBytes records;
  };

  // Reads the disk folder's entries and puts it on the way down; fails for a loop of links or a tree too
  // deep.
  HRESULT Enter(IsoDir* target, const SourceFolderRef& folder, FolderId id, const SourceReader& reader) {
    for (const Level& level : m_levels) {
      if (!(level.id == id)) continue;
      ReportProblem(folder->Shown() + ": it leads back to " + level.folder->Shown() +
                    ", a folder above it (a loop of links)");
      return IMAPI_E_ISO9660_LEVELS;
    }
    if (m_levels.size() >= m_maxDepth) {
      ReportProblem(folder->Shown() + ": folders nested more than " + std::to_string(m_maxDepth) + " deep");
      return IMAPI_E_ISO9660_LEVELS;
    }
    std::vector<Entry> entries;
    HRESULT hr = ReadEntries(folder, reader, &entries);
    if (FAILED(hr)) return hr;
    HRESULT names = CheckNames(folder, &entries, &m_notes);
    if (FAILED(names) && SUCCEEDED(m_badNames)) m_badNames = names;
    RecordBytes records;
    records.Add(1, 1);  // "." and ".."
    records.Add(1, 1);
    m_levels.push_back(Level{target, folder, id, reader, std::move(entries), 0, records});
    return S_OK;
  }

  // Takes the folder done (or given up) off the way down, counting the blocks of its records.
  HRESULT Leave() {
    m_usedBlocks += m_levels.back().records.Blocks();
    std::string where = m_levels.back().folder->Shown();
    m_levels.pop_back();
    return OverCapacity(where) ? IMAPI_E_IMAGE_SIZE_LIMIT : S_OK;
  }

  // Whether what was added so far, up to where, is more than the medium holds or an image can address.
  bool OverCapacity(const std::string& where) const {
    int64_t capacity = m_pImage->CapacityBlocks();
    if (capacity != kUnlimitedBlocks && m_usedBlocks > capacity) return true;
    if (m_usedBlocks <= kMaxImageBlocks) return false;
    ReportProblem(where + ": with it the source takes more than the 8 TiB an ISO 9660 image can address");
    return true;
  }

  // The entries of the disk folder, by name from last to first: libisofs keeps a folder's children in a
  // list sorted by name and looks for each new name from its start, so each one is found at once. The
  // folder is found again from its parent as the walk found it (its name may lead elsewhere by now), and
  // listed with its reader's identity; it is closed again before any entry is added, so a deep tree holds
  // no descriptor per level.
  HRESULT ReadEntries(const SourceFolderRef& folder, const SourceReader& reader,
                      std::vector<Entry>* entries) {
    std::string why;
    UniqueFd found(folder->Find(&why));
    if (!found.Valid()) {
      ReportProblem(folder->Shown() + ": " + why);
      return errno == ENOMEM ? E_OUTOFMEMORY : IMAPI_E_DATA_STREAM_READ_FAILURE;
    }
    SourceFolderAt at;
    int error = DescribeFolder(found.Get(), folder->Shown(), &at);
    if (error != 0) return ReadFailure(error, true, folder->Shown());
    int fd = OpenFoundFolder(found.Get(), folder->Shown(), reader, &why);
    if (fd < 0) {
      error = errno;
      if (error != EACCES && error != EPERM) return ReadFailure(error, true, folder->Shown());
      ReportProblem(folder->Shown() + ": " + why);  // as the reader the system judged
      return IMAPI_E_DATA_STREAM_READ_FAILURE;
    }
    DIR* listing = fdopendir(fd);
    if (listing == nullptr) {
      error = errno;
      close(fd);
      return ReadFailure(error, true, folder->Shown());
    }
    errno = 0;
    while (dirent* item = readdir(listing)) {
      if (m_guard.Interrupted()) break;
      if (strcmp(item->d_name, ".") == 0 || strcmp(item->d_name, "..") == 0) continue;
      entries->emplace_back();
      entries->back().name = item->d_name;
      StatEntry(at, reader, &entries->back());
      errno = 0;
    }
    error = errno;
    closedir(listing);
    if (m_guard.Interrupted()) return E_IMAPI_REQUEST_CANCELLED;
    if (error != 0) return ReadFailure(error, true, folder->Shown());
    std::sort(entries->begin(), entries->end(),
              [](const Entry& a, const Entry& b) { return strcmp(a.name.c_str(), b.name.c_str()) > 0; });
    return S_OK;
  }

  FileSystemImage* m_pImage;
  const InterruptGuard& m_guard;
  int64_t m_usedBlocks;
  int64_t m_folderCount;
  size_t m_maxDepth;
  std::vector<Level> m_levels;
  // The files the recorders this process holds write to.
  std::vector<std::pair<dev_t, ino_t>> m_targets;
  SourceNotes m_notes;
  HRESULT m_badNames = S_OK;  // the first refusal of a name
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
  // A signal stops the walk; the process then ends by it, with the lines printed so far kept.
  InterruptGuard guard;
  std::string given = FromBstr(sourceDirectory);
  if (given.empty()) {
    ReportProblem("the source folder is an empty path");
    return IMAPI_E_INVALID_PATH;
  }
  // The source path is read as the tree below it is: links of other users' only to what they could read.
  SourceRoot root = ResolveSourceRoot(given);
  // A folder typed the Windows way, with a trailing backslash, is the folder without it.
  if (root.error != 0 && given.size() > 1 && given.back() == '\\') {
    SourceRoot without = ResolveSourceRoot(given.substr(0, given.size() - 1));
    if (without.error == 0) root = std::move(without);
  }
  if (root.error == ENOENT || root.error == ENOTDIR) {
    // A ~ stands for the home folder only where the shell sees it, outside quotes.
    bool tilde = given[0] == '~' || given.find("/~") != std::string::npos;
    ReportProblem(root.problem + (tilde ? " (a ~ in quotes is not the home folder)" : ""));
    return IMAPI_E_DIR_NOT_FOUND;
  }
  if (root.error == ENOMEM) return E_OUTOFMEMORY;
  if (root.error != 0) {
    ReportProblem(root.problem);
    return root.error == ENAMETOOLONG ? IMAPI_E_INVALID_PATH
           : root.error == ELOOP      ? IMAPI_E_ISO9660_LEVELS
                                      : IMAPI_E_DATA_STREAM_READ_FAILURE;
  }
  if (!S_ISDIR(root.info.st_mode)) {
    ReportProblem(given + ": it is a file, not a folder");
    return IMAPI_E_INVALID_PATH;
  }
  const std::string& path = root.path;
  const struct stat& info = root.info;
  // The walk reads the folder that was resolved, by its descriptor: its path may lead elsewhere by now.
  SourceFolderRef top =
      std::make_shared<const SourceFolder>(std::move(root.fd), path, root.found, root.reader);

  // Whatever this call adds is removed again on failure: the nodes new at the top.
  std::vector<IsoNode*> before = Children(m_pFolder);
  TakeIsoProblem();
  TreeWalk walk(m_pImage, guard);
  HRESULT hr = S_OK;
  // On its own thread, so that a signal ends the process at once even where the walk takes long between
  // two looks at the guard (sorting a folder of a million names).
  guard.RunWatched("source walk", [&] {
    if (includeBaseDirectory != VARIANT_FALSE && path != "/") {
      size_t slash = path.rfind('/');
      Entry base;
      base.name = slash == std::string::npos ? path : path.substr(slash + 1);
      base.info = info;
      base.found = root.found;
      base.reader = root.reader;
      base.folder = top;
      // The folder above it, only named in messages.
      SourceFolderRef above = std::make_shared<const SourceFolder>(UniqueFd(),
                                                                   slash == std::string::npos ? "."
                                                                   : slash == 0               ? "/"
                                                                                : path.substr(0, slash),
                                                                   FoundFile(), root.reader);
      RecordBytes records;
      std::vector<Entry> named{base};
      hr = base.name == "." || base.name == ".." ? IMAPI_E_INVALID_PATH
                                                 : CheckNames(above, &named, &walk.Notes());
      TreeWalk::NewFolder folder;
      if (SUCCEEDED(hr)) hr = walk.AddEntry(m_pFolder, above, named[0], &records, &folder);
      if (SUCCEEDED(hr) && folder.target != nullptr)
        hr = walk.AddFolder(folder.target, folder.folder, folder.id, folder.reader);
    } else {
      hr = walk.AddFolder(m_pFolder, top, FolderId{info.st_dev, info.st_ino}, root.reader);
    }
  });
  walk.Notes().Finish();
  // libisofs reports some losses only as messages; each one fails the call.
  std::string problem = TakeIsoProblem();
  if (!problem.empty() && SUCCEEDED(hr)) {
    ReportProblem(problem);
    hr = IMAPI_E_INVALID_PATH;
  }
  // (Without a medium, the limit is the image's own, which OverCapacity told of.)
  if (hr == IMAPI_E_IMAGE_SIZE_LIMIT && m_pImage->CapacityBlocks() != kUnlimitedBlocks)
    m_pImage->SizeLimitExceeded(walk.UsedBlocks(), true);
  if (FAILED(hr)) {
    for (IsoNode* node : Children(m_pFolder))
      if (std::find(before.begin(), before.end(), node) == before.end()) iso_node_remove(node);
  } else {
    m_pImage->SetUsedBlocks(walk.UsedBlocks());
    m_pImage->SetFolders(walk.Folders());
  }
  guard.Finish();
  return hr;
}

}  // namespace posix
}  // namespace platform
