// Source folders named by their parent and name, and the few of them kept open: a folder is found again
// from the nearest one kept, so the walk and the write each find a folder mostly with one look-up.
#include "platform/posix/image/source_folder.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <string.h>

#include <list>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/posix/trust/mounts.h"
#include "platform/posix/trust/pause_points.h"

namespace platform {
namespace posix {

namespace {

// A folder path kept for messages leaves room for "/" and a name of NAME_MAX bytes after it.
const size_t kShortPath = PATH_MAX - NAME_MAX - 2;

// Paths shown in messages are cut to this many bytes.
const size_t kShownPath = 300;

// Folders kept open, the ones used last: the walk finds a folder's subfolders from it, and the write finds
// the files of a folder one after another (libisofs writes them in the order of their inode numbers).
const size_t kKeptFolders = 64;

std::string Join(const std::string& folder, const std::string& name) {
  return folder == "/" ? "/" + name : folder + "/" + name;
}

}  // namespace

// The root's descriptor, and the folders used last, most recent first, each with what a look-up in it
// needs. A folder's entry is matched by its address and checked by what was found there: a folder dropped
// and another made at its address is found again only when it is the same folder.
struct SourceFolder::Kept {
  struct Folder {
    const SourceFolder* folder;
    FoundFile found;
    UniqueFd fd;
    SourceFolderAt at;
  };
  UniqueFd root;
  SourceFolderAt rootAt;
  int rootError = 0;
  std::mutex lock;
  std::list<Folder> folders;
};

SourceFolder::SourceFolder(UniqueFd fd, const std::string& path, const FoundFile& found,
                           const SourceReader& reader)
    : m_name(path), m_found(found), m_reader(reader), m_kept(std::make_shared<Kept>()) {
  if (path.size() < kShortPath) m_path = path;
  m_kept->root = std::move(fd);
  m_kept->rootError =
      m_kept->root.Valid() ? DescribeFolder(m_kept->root.Get(), Shown(), &m_kept->rootAt) : EBADF;
}

SourceFolder::SourceFolder(SourceFolderRef parent, const std::string& name, const FoundFile& found,
                           const SourceReader& reader)
    : m_parent(std::move(parent)), m_name(name), m_found(found), m_reader(reader), m_kept(m_parent->m_kept) {
  const std::string& above = m_parent->m_path;
  if (!above.empty() && above.size() + 1 + name.size() < kShortPath) {
    m_path = Join(above, name);
    return;
  }
  // Kept made, so that a message about a folder thousands of levels deep costs no walk up to the root.
  m_shown = Join(m_parent->Shown(), m_name);
  if (m_shown.size() > kShownPath)
    m_shown = m_shown.substr(0, kShownPath / 2) + "..." + m_shown.substr(m_shown.size() - kShownPath / 2);
}

bool SourceFolder::Locate(SourceFolderAt* at, std::string* why) const {
  auto fail = [why](int error, const std::string& reason) {
    *why = reason;
    errno = error;
    return false;
  };
  auto& kept = m_kept->folders;
  // The way down from the nearest folder kept (or the root), this folder last.
  std::vector<const SourceFolder*> below;
  *at = SourceFolderAt();
  for (const SourceFolder* folder = this; at->fd < 0; folder = folder->m_parent.get()) {
    if (folder->m_parent == nullptr) {
      if (m_kept->rootError != 0) return fail(m_kept->rootError, strerror(m_kept->rootError));
      *at = m_kept->rootAt;
      break;
    }
    auto it = kept.begin();
    while (it != kept.end() && it->folder != folder) ++it;
    if (it != kept.end() && SameFile(it->found, folder->m_found)) {
      kept.splice(kept.begin(), kept, it);
      *at = it->at;
    } else {
      if (it != kept.end()) kept.erase(it);
      below.push_back(folder);
    }
  }
  for (auto it = below.rbegin(); it != below.rend(); ++it) {
    const SourceFolder* folder = *it;
    SourceEntry entry;
    LookUpEntry(*at, folder->m_name, folder->m_parent->m_reader, true, &entry);
    if (entry.error != 0) return fail(entry.error, strerror(entry.error));
    if (!entry.refused.empty()) return fail(EACCES, entry.refused);
    if (!SameFile(entry.look.found, folder->m_found) || !S_ISDIR(entry.look.info.st_mode))
      return fail(ESTALE, "it is no longer the folder that was there when the walk came by");
    Kept::Folder found{folder, folder->m_found, std::move(entry.fd), SourceFolderAt()};
    found.at.fd = found.fd.Get();
    found.at.owner = entry.look.info.st_uid;
    found.at.mountId = entry.look.mountId;
    found.at.current = LooksAreCurrent(MountType(entry.look.mountId, entry.look.info.st_dev));
    found.at.path = folder->Shown();
    kept.push_front(std::move(found));
    if (kept.size() > kKeptFolders) kept.pop_back();
    *at = kept.front().at;
  }
  return true;
}

int SourceFolder::Find(std::string* why) const {
  if (HasPausePoint()) AtPausePoint(PausePoint::kSourceOpen, Shown());
  std::lock_guard<std::mutex> hold(m_kept->lock);
  SourceFolderAt at;
  if (!Locate(&at, why)) return -1;
  int fd = fcntl(at.fd, F_DUPFD_CLOEXEC, 0);
  if (fd < 0) *why = strerror(errno);
  return fd;
}

int SourceFolder::OpenFile(const std::string& name, const FoundFile& found, const SourceReader& reader,
                           std::string* why) const {
  if (HasPausePoint()) AtPausePoint(PausePoint::kSourceOpen, Shown(name));
  std::lock_guard<std::mutex> hold(m_kept->lock);
  SourceFolderAt at;
  if (!Locate(&at, why)) return -1;
  SourceEntry entry;
  LookUpEntry(at, name, m_reader, true, &entry, false);
  if (entry.error != 0 || !entry.refused.empty()) {
    *why = entry.refused.empty() ? strerror(entry.error) : entry.refused;
    errno = entry.error != 0 ? entry.error : EACCES;
    return -1;
  }
  return OpenFoundFile(entry.fd.Get(), entry.look, found, reader, why);
}

std::string SourceFolder::Shown(const std::string& name) const {
  std::string above = Shown();
  return (above == "/" ? "" : above) + "/" + name;
}

std::string SourceFolder::Shown() const {
  if (!m_path.empty()) return m_path;
  if (m_parent != nullptr) return m_shown;
  if (m_name.size() <= kShownPath) return m_name;
  return m_name.substr(0, kShownPath / 2) + "..." + m_name.substr(m_name.size() - kShownPath / 2);
}

}  // namespace posix
}  // namespace platform
