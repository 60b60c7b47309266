// A walk of a target's path by descriptor, one name at a time, with the links and folders it may trust.
#include "platform/posix/trust/trusted_path.h"

#include <errno.h>
#include <fcntl.h>
#include <pwd.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <deque>
#include <vector>

#include "platform/posix/trust/file_look.h"
#include "platform/posix/trust/mounts.h"
#include "platform/posix/trust/pause_points.h"

namespace platform {
namespace posix {

namespace {

// As the system's own path lookup: more links than this on one path is a loop.
const int kMaxLinks = 40;

// Keeps the root from doubling its slash: Join("/", "tmp") is "/tmp", and Join("/tmp", "a") is
// "/tmp/a".
std::string Join(const std::string& folder, const std::string& name) {
  return folder == "/" ? "/" + name : folder + "/" + name;
}

// Permission, setuid, setgid and sticky bits as four octal digits: a sticky folder with mode
// 041777 gives "1777".
std::string ModeText(mode_t mode) {
  char text[16];
  snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
  return text;
}

// Why another user could change the entry at entryPath, in the folder at folderPath.
std::string ReplaceReason(const std::string& folderPath, const struct stat& folder,
                          const std::string& entryPath, const struct stat& entry) {
  // The checks run in the same order as OthersCanReplace, and the callers use this only when that
  // returned true. So the last two cases mean a trusted, sticky folder that others can write,
  // holding an entry that belongs to another user.
  if (!IsTrustedUser(folder.st_uid))
    return folderPath + " belongs to " + UserName(folder.st_uid) +
           ", who could put something else in place of " + entryPath;
  if ((folder.st_mode & S_ISVTX) == 0)
    return folderPath + " can be written by others (mode " + ModeText(folder.st_mode) +
           ") and is not sticky: another user could put something else in place of " + entryPath;
  if (S_ISLNK(entry.st_mode))
    return entryPath + " is a symbolic link that belongs to " + UserName(entry.st_uid) +
           ", in a folder others can write to: not followed";
  return entryPath + " belongs to " + UserName(entry.st_uid) + " and lies in a folder others can write to";
}

// The size comes from st_size, with one byte more. A result that fills the buffer may be cut
// short, so the buffer is doubled and the link read again. If st_size is 0, the buffer starts at 1
// and grows to 2, 4 and so on. A failed read returns an empty string.
std::string ReadLink(int folder, const std::string& name, size_t size) {
  std::vector<char> text(size + 1);
  for (;;) {
    ssize_t length = readlinkat(folder, name.c_str(), text.data(), text.size());
    if (length < 0) return std::string();
    if (static_cast<size_t>(length) < text.size())
      return std::string(text.data(), static_cast<size_t>(length));
    text.resize(text.size() * 2);
  }
}

// A folder on the walk's way down, open.
struct Level {
  // An O_PATH descriptor, owned by the levels vector until popTo closes it or finish hands it to
  // the walk.
  int fd;
  struct stat info;
  std::string name;
  uint64_t mountId;
};

}  // namespace

bool IsTrustedUser(uid_t user) {
  // The process never changes its effective user.
  static const uid_t self = geteuid();
  return user == 0 || user == self;
}

// In a root-owned /tmp with mode 1777, an entry of ours gives false and an entry of another user
// gives true. A folder that only its trusted owner can write always gives false.
bool OthersCanReplace(const struct stat& folder, uid_t entryOwner) {
  if (!IsTrustedUser(folder.st_uid)) return true;
  if ((folder.st_mode & (S_IWGRP | S_IWOTH)) == 0) return false;
  return (folder.st_mode & S_ISVTX) == 0 || !IsTrustedUser(entryOwner);
}

// "/a//b/" gives "a" and "b". The loop runs while start <= size so that a last name without a
// trailing slash is kept.
std::deque<std::string> SplitPath(const std::string& path) {
  std::deque<std::string> names;
  for (size_t start = 0; start <= path.size();) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    if (end > start) names.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return names;
}

std::string UserName(uid_t user) {
  struct passwd entry;
  struct passwd* found = nullptr;
  char buffer[4096];
  // When there is no entry, or the entry does not fit in 4096 bytes, the number is used instead.
  if (getpwuid_r(user, &entry, buffer, sizeof buffer, &found) == 0 && found != nullptr) return found->pw_name;
  return "user " + std::to_string(user);
}

TrustedWalk::~TrustedWalk() {
  if (folder >= 0) close(folder);
}

std::string TrustedWalk::Path() const { return Join(folderPath, name); }

void WalkTrusted(const std::string& path, bool followLast, TrustedWalk* walk) {
  // Everything is reset, and a descriptor from an earlier walk is closed, so a reused walk reports
  // only this path.
  if (walk->folder >= 0) close(walk->folder);
  walk->folder = -1;
  walk->folderPath.clear();
  walk->name.clear();
  walk->error = 0;
  walk->folderMount = 0;
  walk->refused = false;
  walk->problem.clear();
  if (path.empty() || path[0] != '/') {
    walk->error = EINVAL;
    walk->problem = "not an absolute path";
    return;
  }
  // The names still to walk. A link's names go in front, so they are resolved before the rest of
  // the path: for /a/l/c with l leading to x/y, rest becomes x, y, c.
  std::deque<std::string> rest;
  auto push = [&rest](const std::string& text) {
    std::deque<std::string> names = SplitPath(text);
    rest.insert(rest.begin(), names.begin(), names.end());
  };
  push(path);

  // The open folders from "/" down. levels[0] is the root, whose name folderPath skips.
  std::vector<Level> levels;
  auto folderPath = [&levels]() {
    std::string joined = "/";
    for (size_t i = 1; i < levels.size(); ++i) joined = Join(joined, levels[i].name);
    return joined;
  };
  auto popTo = [&levels](size_t count) {
    while (levels.size() > count) {
      close(levels.back().fd);
      levels.pop_back();
    }
  };
  auto fail = [&](int error, const std::string& problem) {
    walk->error = error;
    walk->problem = problem;
    popTo(0);
  };
  auto refuse = [&](const std::string& problem) {
    fail(0, problem);
    walk->refused = true;
  };
  // The top descriptor is given to the walk and popped before popTo(0), so it is not closed with
  // the others.
  auto finish = [&](const std::string& name) {
    walk->folderPath = folderPath();
    walk->name = name;
    walk->folderMount = levels.back().mountId;
    walk->folder = levels.back().fd;
    levels.pop_back();
    popTo(0);
  };

  Level root{open("/", O_PATH | O_DIRECTORY | O_CLOEXEC), {}, "/", 0};
  FileLook look;
  int error = root.fd < 0 ? errno : LookAt(root.fd, "", 0, true, &look);
  if (error != 0) {
    if (root.fd >= 0) close(root.fd);
    walk->error = error;
    walk->problem = std::string("/: ") + strerror(error);
    return;
  }
  root.info = look.info;
  root.mountId = look.mountId;
  levels.push_back(root);
  // Counts every link followed over the whole walk, including the names that links brought in.
  int links = 0;
  while (!rest.empty()) {
    std::string name = rest.front();
    rest.pop_front();
    bool last = rest.empty();
    if (name == "." || name == "..") {
      // ".." drops the last opened folder, so it goes back to the folder the walk really came
      // through, a link's target included. At "/" it has no effect.
      if (name == ".." && levels.size() > 1) popTo(levels.size() - 1);
      if (!last) continue;
      // The path names a folder: it is the last name, in the folder above.
      if (levels.size() == 1) return fail(EINVAL, "names the root folder");
      std::string folder = levels.back().name;
      popTo(levels.size() - 1);
      return finish(folder);
    }
    // Without followLast the last name is not looked at, so it need not exist.
    if (last && !followLast) return finish(name);
    const Level& top = levels.back();
    std::string entryPath = Join(folderPath(), name);
    // A look that asks the file system nothing: one whose server does not answer cannot hold it.
    error = LookAt(top.fd, name.c_str(), AT_SYMLINK_NOFOLLOW, true, &look);
    if (error != 0) {
      // A missing last name still ends the walk, so a caller can create it.
      if (last && error == ENOENT) return finish(name);
      return fail(error,
                  error == ENOENT ? entryPath + " does not exist" : entryPath + ": " + strerror(error));
    }
    // A name on another mount is checked before anything on that mount is looked up or opened.
    if (look.mountId != top.mountId) {
      std::string why = WhyNotEntered(look.mountId);
      if (!why.empty()) return refuse(entryPath + ": " + why);
    }
    const struct stat& entry = look.info;
    if (S_ISLNK(entry.st_mode)) {
      // A link that another user could have put there or changed is never followed. As the last
      // name it is handed back unresolved.
      if (OthersCanReplace(top.info, entry.st_uid)) {
        if (last) return finish(name);
        return refuse(ReplaceReason(folderPath(), top.info, entryPath, entry));
      }
      if (++links > kMaxLinks) return fail(ELOOP, entryPath + ": too many levels of symbolic links");
      std::string target = ReadLink(top.fd, name, static_cast<size_t>(entry.st_size));
      if (target.empty())
        return fail(errno != 0 ? errno : ENOENT, entryPath + ": an empty or unreadable link");
      // An absolute target starts again from "/", keeping only the root's descriptor. A relative
      // one goes on from the current folder.
      if (target[0] == '/') popTo(1);
      push(target);
      continue;
    }
    if (last) return finish(name);
    if (!S_ISDIR(entry.st_mode)) return fail(ENOTDIR, entryPath + " is not a folder");
    if (OthersCanReplace(top.info, entry.st_uid))
      return refuse(ReplaceReason(folderPath(), top.info, entryPath, entry));
    // Tests may swap the folder here, between the look and the open.
    AtPausePoint(PausePoint::kTargetFolder, entryPath);
    // O_NOFOLLOW makes the open fail if a link was put in place of the folder since the look.
    Level next{openat(top.fd, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC), {}, name, 0};
    FileLook opened;
    error = next.fd < 0 ? errno : LookAt(next.fd, "", 0, true, &opened);
    if (error != 0) {
      if (next.fd >= 0) close(next.fd);
      return fail(error, entryPath + ": " + strerror(error));
    }
    next.info = opened.info;
    next.mountId = opened.mountId;
    levels.push_back(next);
    // What was opened must be what was looked at: otherwise it was swapped in between.
    if (!SameFile(opened.found, look.found) || opened.mountId != look.mountId)
      return refuse(entryPath + " was replaced while it was opened");
  }
  // Reached when the names run out before a last name, as for "/" or a last link whose target is
  // "/".
  fail(EINVAL, "names the root folder");
}

}  // namespace posix
}  // namespace platform
