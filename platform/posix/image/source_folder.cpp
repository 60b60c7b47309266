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

// The root's descriptor, and the folders used last, most recent first. A folder's entry is matched by its
// address and checked by what was found there: a folder dropped and another made at its address is found
// again only when it is the same folder.
struct SourceFolder::Kept {
  UniqueFd root;
  std::mutex lock;
  std::list<std::pair<const SourceFolder*, UniqueFd>> folders;
};

SourceFolder::SourceFolder(UniqueFd fd, const std::string& path, const FoundFile& found,
                           const SourceReader& reader)
    : m_name(path), m_found(found), m_reader(reader), m_kept(std::make_shared<Kept>()) {
  if (path.size() < kShortPath) m_path = path;
  m_kept->root = std::move(fd);
}

SourceFolder::SourceFolder(SourceFolderRef parent, const std::string& name, const FoundFile& found,
                           const SourceReader& reader)
    : m_parent(std::move(parent)), m_name(name), m_found(found), m_reader(reader), m_kept(m_parent->m_kept) {
  const std::string& above = m_parent->m_path;
  if (!above.empty() && above.size() + 1 + name.size() < kShortPath) m_path = Join(above, name);
}

int SourceFolder::Find(std::string* why) const {
  AtPausePoint(PausePoint::kSourceOpen, Shown());
  std::lock_guard<std::mutex> hold(m_kept->lock);
  auto& kept = m_kept->folders;
  // The way down from the nearest folder kept (or the root), this folder last.
  std::vector<const SourceFolder*> below;
  int from = -1;
  for (const SourceFolder* folder = this; from < 0; folder = folder->m_parent.get()) {
    if (folder->m_parent == nullptr) {
      from = m_kept->root.Get();
      break;
    }
    for (auto it = kept.begin(); it != kept.end(); ++it) {
      if (it->first != folder) continue;
      FileLook look;
      if (LookAt(it->second.Get(), "", 0, true, &look) == 0 && SameFile(look.found, folder->m_found)) {
        kept.splice(kept.begin(), kept, it);
        from = it->second.Get();
      } else {
        kept.erase(it);
      }
      break;
    }
    if (from < 0) below.push_back(folder);
  }
  UniqueFd at(fcntl(from, F_DUPFD_CLOEXEC, 0));
  if (!at.Valid()) {
    *why = strerror(errno);
    return -1;
  }
  auto fail = [why](int error, const std::string& reason) {
    *why = reason;
    errno = error;
    return -1;
  };
  for (auto it = below.rbegin(); it != below.rend(); ++it) {
    const SourceFolder* folder = *it;
    SourceFolderAt above;
    int error = DescribeFolder(at.Get(), folder->m_parent->Shown(), &above);
    SourceEntry entry;
    if (error == 0) LookUpEntry(above, folder->m_name, folder->m_parent->m_reader, true, &entry);
    if (error == 0) error = entry.error;
    if (error != 0) return fail(error, strerror(error));
    if (!entry.refused.empty()) return fail(EACCES, entry.refused);
    if (!SameFile(entry.look.found, folder->m_found) || !S_ISDIR(entry.look.info.st_mode))
      return fail(ESTALE, "it is no longer the folder that was there when the walk came by");
    at = std::move(entry.fd);
    kept.emplace_front(folder, UniqueFd(fcntl(at.Get(), F_DUPFD_CLOEXEC, 0)));
    if (kept.size() > kKeptFolders) kept.pop_back();
  }
  return at.Release();
}

int SourceFolder::FindEntry(const std::string& name, std::string* why) const {
  UniqueFd folder(Find(why));
  if (!folder.Valid()) return -1;
  AtPausePoint(PausePoint::kSourceOpen, Shown(name));
  SourceFolderAt at;
  int error = DescribeFolder(folder.Get(), Shown(), &at);
  SourceEntry entry;
  if (error == 0) LookUpEntry(at, name, m_reader, true, &entry);
  if (error == 0) error = entry.error;
  if (error != 0 || !entry.refused.empty()) {
    *why = entry.refused.empty() ? strerror(error) : entry.refused;
    errno = error != 0 ? error : EACCES;
    return -1;
  }
  return entry.fd.Release();
}

std::string SourceFolder::Shown(const std::string& name) const {
  std::string above = Shown();
  return (above == "/" ? "" : above) + "/" + name;
}

std::string SourceFolder::Shown() const {
  if (!m_path.empty()) return m_path;
  std::string shown = m_parent == nullptr ? m_name : Join(m_parent->Shown(), m_name);
  if (shown.size() <= kShownPath) return shown;
  return shown.substr(0, kShownPath / 2) + "..." + shown.substr(shown.size() - kShownPath / 2);
}

}  // namespace posix
}  // namespace platform
