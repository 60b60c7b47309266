// The look-up of the source tree: a name at a time, a link at a time, each with the identity of the user
// it is read for.
#include "platform/posix/image/source_reader.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <string.h>
#include <unistd.h>

#include <deque>
#include <vector>

#include "platform/posix/trust/mounts.h"
#include "platform/posix/trust/trusted_path.h"
#include "platform/posix/trust/user_identity.h"

namespace platform {
namespace posix {

namespace {

// As the system's own path lookup: more links than this for one name is a loop.
const int kMaxLinks = 40;

std::string Join(const std::string& folder, const std::string& name) {
  if (folder.empty() || name.empty()) return folder + name;
  return folder.back() == '/' ? folder + name : folder + "/" + name;
}

// The path the system gives for an open descriptor; empty when it cannot (too long, or gone).
std::string PathOf(int fd) {
  char path[PATH_MAX];
  ssize_t length = readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), path, sizeof path);
  if (length <= 0 || static_cast<size_t>(length) >= sizeof path) return std::string();
  return std::string(path, static_cast<size_t>(length));
}

// The text of the link open as fd (O_PATH, not followed); empty when it has none or cannot be read.
std::string LinkText(int fd, size_t size) {
  std::vector<char> text(size + 1);
  for (;;) {
    ssize_t length = readlinkat(fd, "", text.data(), text.size());
    if (length < 0) return std::string();
    if (static_cast<size_t>(length) < text.size())
      return std::string(text.data(), static_cast<size_t>(length));
    text.resize(text.size() * 2);
  }
}

// Who answers for a link found in a folder of folderOwner's: its owner, unless it has other names and lies
// in another user's folder, where that user could have put it (a hard link to someone else's link).
uid_t Judge(const struct stat& link, uid_t folderOwner) {
  bool planted = link.st_nlink > 1 && link.st_uid != folderOwner && !IsTrustedUser(folderOwner);
  return planted ? folderOwner : link.st_uid;
}

// Why reader may not read what self (a path in the tree) leads to, with what the system said.
std::string Refusal(const SourceReader& reader, const std::string& self, const std::string& what) {
  std::string link = reader.link ? *reader.link : std::string();
  // The link answered for by the owner of the folder it has a second name in, or by its own.
  std::string whose = UserName(reader.linkOwner);
  if (reader.linkOwner != reader.user)
    whose += " and has other names, in a folder of " + ReaderName(reader) + "'s,";
  if (link == self)
    return "a symbolic link that belongs to " + whose + " leads to what " + ReaderName(reader) +
           " could not read (" + what + "): it is not followed";
  return ReaderName(reader) + " could not read it (" + what + "): it lies at or below " + link +
         ", a symbolic link that belongs to " + whose;
}

// Opens what the O_PATH descriptor pathFd holds anew, with flags, as reader: through /proc/self/fd, never by
// a name. The descriptor, or -1 with the errno in *error.
int ReopenAs(const SourceReader& reader, int pathFd, int flags, int* error) {
  int fd = -1;
  std::string proc = "/proc/self/fd/" + std::to_string(pathFd);
  *error = EPERM;
  RunAsReader(reader, [&] {
    fd = open(proc.c_str(), flags | O_CLOEXEC);
    *error = errno;
  });
  return fd;
}

// Where a look-up stands: a folder (or, at the end, whatever the names led to), open as O_PATH.
struct Place {
  UniqueFd fd;        // what the look-up opened, or
  int borrowed = -1;  // a folder the caller keeps open
  int Fd() const { return fd.Valid() ? fd.Get() : borrowed; }
  FileLook look;      // asked of nothing but what the system holds
  std::string path;   // for messages
  int readable = -1;  // for a regular file: 0 when the reader that found it may read it, else the errno
};

// Opens name in folder (O_PATH, with flags more), looks at it, and for a regular file asks whether this
// thread's identity may read it: 0 or the errno.
int Step(int folder, const std::string& name, int flags, bool decide, Place* next) {
  next->fd.Reset(openat(folder, name.c_str(), O_PATH | O_CLOEXEC | flags));
  if (!next->fd.Valid()) return errno;
  int error = LookAt(next->fd.Get(), "", 0, true, &next->look);
  if (decide && error == 0 && S_ISREG(next->look.info.st_mode))
    next->readable = faccessat(next->fd.Get(), "", R_OK, AT_EACCESS | AT_EMPTY_PATH) == 0 ? 0 : errno;
  return error;
}

// The same as reader.
int StepAs(const SourceReader& reader, int folder, const std::string& name, int flags, bool decide,
           Place* next) {
  int error = EPERM;
  RunAsReader(reader, [&] { error = Step(folder, name, flags, decide, next); });
  return error;
}

// Whether reader may open for reading the regular file name in folder (an empty name: folder itself): 0 or
// the errno.
int ReadableAs(const SourceReader& reader, int folder, const std::string& name) {
  int result = -1;
  int error = 0;
  int flags = AT_EACCESS | AT_SYMLINK_NOFOLLOW | (name.empty() ? AT_EMPTY_PATH : 0);
  if (!RunAsReader(reader, [&] {
        result = faccessat(folder, name.c_str(), R_OK, flags);
        error = errno;
      }))
    return EPERM;
  return result == 0 ? 0 : error;
}

bool Denied(int error) { return error == EACCES || error == EPERM; }

// A place opened from "/" or the working folder.
int OpenPlace(const char* start, Place* place) {
  place->fd.Reset(open(start, O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!place->fd.Valid()) return errno;
  place->path = strcmp(start, "/") == 0 ? "/" : "";
  return LookAt(place->fd.Get(), "", 0, true, &place->look);
}

// What may read a regular file, as the system answers: its reader (readable: what a check made on the way
// said, or -1 to ask now), and, when it has other names in another user's folder and is not theirs, that
// folder's owner, who could have put it there. name is its name in the folder open as folder (empty:
// folder itself), found in a folder of folderOwner's.
struct FileVerdict {
  int reader = 0;  // errno of the reader's check, 0 when they may
  int owner = 0;   // errno of the folder owner's check, 0 when they may or need not
  bool Fine() const { return reader == 0 && owner == 0; }
};

FileVerdict JudgeFile(const struct stat& info, int readable, int folder, const std::string& name,
                      uid_t folderOwner, const SourceReader& reader) {
  FileVerdict verdict;
  verdict.reader = readable >= 0 ? readable : ReadableAs(reader, folder, name);
  if (verdict.reader != 0 || info.st_nlink < 2 || info.st_uid == folderOwner || IsTrustedUser(folderOwner))
    return verdict;
  if (reader.kind == SourceReader::Kind::kUser && reader.user == folderOwner) return verdict;
  SourceReader owner = ReaderThroughLink(SourceReader(), folderOwner, folderOwner, std::string());
  verdict.owner = ReadableAs(owner, folder, name);
  return verdict;
}

// Sets entry's refusal, or that it cannot be read, for a verdict that is not fine; self is the file's path
// in the tree, where the path the system refused (when it differs).
void Refuse(const FileVerdict& verdict, const struct stat& info, uid_t folderOwner,
            const SourceReader& reader, const std::string& self, const std::string& where,
            SourceEntry* entry) {
  if (verdict.reader != 0) {
    if (reader.kind == SourceReader::Kind::kUser && Denied(verdict.reader))
      entry->refused = Refusal(
          reader, self, where == self ? strerror(verdict.reader) : where + ": " + strerror(verdict.reader));
    else
      entry->readable = false;
    return;
  }
  entry->refused = "it has other names and belongs to " + UserName(info.st_uid) + ", not to " +
                   UserName(folderOwner) + ", who owns the folder it is in, and " + UserName(folderOwner) +
                   " could not read it (" + strerror(verdict.owner) + ")";
}

// What is decided once the names led to a place: fresh attributes where cached ones may be stale, and
// whether its reader may read it (a regular file), folderOwner's too when it is another's hard link there.
void Finish(Place place, uid_t folderOwner, const SourceReader& reader, const std::string& self, bool decide,
            SourceEntry* entry) {
  entry->reader = reader;
  entry->look = place.look;
  const struct stat& info = place.look.info;
  if (!LooksAreCurrent(MountType(place.look.mountId, info.st_dev))) {
    int error = LookAt(place.Fd(), "", 0, false, &entry->look);
    if (error != 0) {
      entry->error = error;
      return;
    }
  }
  entry->fd = place.fd.Valid() ? std::move(place.fd) : UniqueFd(fcntl(place.borrowed, F_DUPFD_CLOEXEC, 0));
  if (!decide || !S_ISREG(info.st_mode)) return;
  FileVerdict verdict = JudgeFile(info, place.readable, entry->fd.Get(), "", folderOwner, reader);
  if (!verdict.Fine()) Refuse(verdict, info, folderOwner, reader, self, place.path, entry);
}

// A look-up of where the system refused: the reader's refusal, or an error.
void Failed(int error, const SourceReader& reader, const std::string& self, const std::string& where,
            SourceEntry* entry) {
  if (reader.kind == SourceReader::Kind::kUser && Denied(error))
    entry->refused = Refusal(reader, self, where + ": " + strerror(error));
  else
    entry->error = error;
}

// Looks names up from place as reader, following links, up to what the last name leads to; self is the
// path in the tree the names stand for (for messages), links the links followed so far for it.
void Walk(Place place, std::deque<std::string> names, SourceReader reader, const std::string& self,
          bool decide, int* links, SourceEntry* entry) {
  uid_t folderOwner = place.look.info.st_uid;  // of the folder the place was found in
  while (!names.empty()) {
    // Names that lead from folder to folder on one mount, one after another with one lending of the
    // reader's identity, up to what needs more: a link, another mount, an error.
    std::string name;
    std::string where = place.path;
    Place next;
    int error = 0;
    bool more = false;
    if (!RunAsReader(reader, [&] {
          while (!names.empty()) {
            name = names.front();
            names.pop_front();
            if (name == ".") continue;
            next = Place();
            next.path = where = Join(place.path, name);
            error = Step(place.Fd(), name, name == ".." ? O_DIRECTORY : O_NOFOLLOW, decide, &next);
            const struct stat& info = next.look.info;
            more = error != 0 || next.look.mountId != place.look.mountId || S_ISLNK(info.st_mode) ||
                   (!names.empty() && !S_ISDIR(info.st_mode));
            if (more) return;
            folderOwner = place.look.info.st_uid;
            place = std::move(next);
          }
        })) {
      error = EPERM;
      more = true;
    }
    if (!more) break;
    if (error != 0) return Failed(error, reader, self, where, entry);
    if (next.look.mountId != place.look.mountId) {
      std::string why = WhyNotEntered(next.look.mountId);
      if (!why.empty()) {
        entry->look = next.look;
        entry->refused = where == self ? why : why + " (" + where + ")";
        return;
      }
    }
    const struct stat& info = next.look.info;
    if (S_ISLNK(info.st_mode)) {
      if (++*links > kMaxLinks) {
        entry->error = ELOOP;
        return;
      }
      reader = ReaderThroughLink(reader, Judge(info, place.look.info.st_uid), info.st_uid, where);
      if (MountType(next.look.mountId, info.st_dev) == "proc") {
        // A link of the system's process folders (/proc/PID/root, /proc/self) names no path to look up: the
        // system follows it, straight to what it names, and checks that the reader may (ptrace rules).
        Place jumped;
        jumped.path = where;
        error = StepAs(reader, place.Fd(), name, 0, decide, &jumped);
        if (error != 0) return Failed(error, reader, self, where, entry);
        folderOwner = place.look.info.st_uid;
        std::string why = WhyNotEntered(jumped.look.mountId);
        if (!why.empty()) {
          entry->refused = why + " (" + where + ")";
          return;
        }
        place = std::move(jumped);
        continue;
      }
      std::string target = LinkText(next.fd.Get(), static_cast<size_t>(info.st_size));
      if (target.empty()) {
        entry->error = ENOENT;
        return;
      }
      std::deque<std::string> more = SplitPath(target);
      names.insert(names.begin(), more.begin(), more.end());
      if (target[0] == '/') {
        error = OpenPlace("/", &place);
        if (error != 0) {
          entry->error = error;
          return;
        }
      }
      if (names.empty()) names.push_back(".");  // a link to "/"
      continue;
    }
    if (!names.empty() && !S_ISDIR(info.st_mode)) {
      entry->error = ENOTDIR;
      return;
    }
    folderOwner = place.look.info.st_uid;
    place = std::move(next);
  }
  Finish(std::move(place), folderOwner, reader, self, decide, entry);
}

// The place a look-up in folder starts from, borrowing its descriptor.
Place FolderPlace(const SourceFolderAt& folder) {
  Place place;
  place.borrowed = folder.fd;
  place.path = folder.path;
  place.look.info.st_mode = S_IFDIR;
  place.look.info.st_uid = folder.owner;
  place.look.mountId = folder.mountId;
  return place;
}

}  // namespace

SourceReader ReaderThroughLink(const SourceReader& reader, uid_t judge, uid_t linkOwner,
                               const std::string& linkPath) {
  if (IsTrustedUser(judge) || (reader.kind == SourceReader::Kind::kUser && reader.user == judge))
    return reader;
  SourceReader through;
  through.kind = SourceReader::Kind::kUser;
  through.user = judge;
  through.linkOwner = linkOwner;
  through.link = std::make_shared<const std::string>(linkPath);
  return through;
}

std::string ReaderName(const SourceReader& reader) {
  return reader.kind == SourceReader::Kind::kUser ? UserName(reader.user) : UserName(geteuid());
}

bool RunAsReader(const SourceReader& reader, const std::function<void()>& work) {
  if (reader.kind == SourceReader::Kind::kTrusted) {
    work();
    return true;
  }
  return RunAsUser(reader.user, work);
}

int DescribeFolder(int fd, const std::string& path, SourceFolderAt* folder) {
  FileLook look;
  int error = LookAt(fd, "", 0, true, &look);
  if (error != 0) return error;
  folder->fd = fd;
  folder->owner = look.info.st_uid;
  folder->mountId = look.mountId;
  folder->current = LooksAreCurrent(MountType(look.mountId, look.info.st_dev));
  folder->path = path;
  return 0;
}

void LookUpEntry(const SourceFolderAt& folder, const std::string& name, const SourceReader& reader,
                 bool keepFd, SourceEntry* entry, bool decide) {
  *entry = SourceEntry();
  entry->reader = reader;
  int links = 0;
  if (keepFd) {
    Walk(FolderPlace(folder), std::deque<std::string>{name}, reader, Join(folder.path, name), decide, &links,
         entry);
    return;
  }
  // A look by name first, which costs no descriptor: most entries are plain files and folders.
  FileLook& look = entry->look;
  int error = 0;
  int readable = -1;
  if (!RunAsReader(reader, [&] {
        error = LookAt(folder.fd, name.c_str(), AT_SYMLINK_NOFOLLOW, true, &look);
        if (error == 0 && S_ISREG(look.info.st_mode))
          readable =
              faccessat(folder.fd, name.c_str(), R_OK, AT_EACCESS | AT_SYMLINK_NOFOLLOW) == 0 ? 0 : errno;
      }))
    error = EPERM;
  if (error != 0) {
    if (reader.kind == SourceReader::Kind::kUser && Denied(error))
      entry->refused = Refusal(reader, Join(folder.path, name), strerror(error));
    else
      entry->error = error;
    return;
  }
  if (look.mountId != folder.mountId) {
    std::string why = WhyNotEntered(look.mountId);
    if (!why.empty()) {
      entry->refused = why;
      return;
    }
  }
  if (S_ISLNK(look.info.st_mode) || look.mountId != folder.mountId) {
    Walk(FolderPlace(folder), std::deque<std::string>{name}, reader, Join(folder.path, name), decide, &links,
         entry);
    entry->fd.Reset();
    return;
  }
  if (!folder.current) {
    if (!RunAsReader(reader,
                     [&] { error = LookAt(folder.fd, name.c_str(), AT_SYMLINK_NOFOLLOW, false, &look); }))
      error = EPERM;
    if (error != 0) {
      entry->error = error;
      return;
    }
  }
  if (!S_ISREG(look.info.st_mode)) return;
  FileVerdict verdict = JudgeFile(look.info, readable, folder.fd, name, folder.owner, reader);
  if (!verdict.Fine()) {
    std::string self = Join(folder.path, name);
    Refuse(verdict, look.info, folder.owner, reader, self, self, entry);
  }
}

SourceRoot ResolveSourceRoot(const std::string& given) {
  SourceRoot root;
  bool absolute = !given.empty() && given[0] == '/';
  Place place;
  int error = OpenPlace(absolute ? "/" : ".", &place);
  if (error != 0) {
    root.error = error;
    root.problem = given + ": " + strerror(error);
    return root;
  }
  std::string shown = absolute ? "/" : "";  // the given path up to the name looked at, for messages
  std::string why = WhyNotEntered(place.look.mountId);
  if (!why.empty()) {
    root.error = EACCES;
    root.problem = "the working folder: " + why;
    return root;
  }
  for (const std::string& name : SplitPath(given)) {
    shown = Join(shown, name);
    if (name == ".") continue;
    if (!S_ISDIR(place.look.info.st_mode)) {
      root.error = ENOTDIR;
      root.problem = shown + ": " + strerror(ENOTDIR);
      return root;
    }
    SourceFolderAt folder;
    error = DescribeFolder(place.Fd(), place.path, &folder);
    SourceEntry entry;
    if (error == 0) LookUpEntry(folder, name, root.reader, true, &entry);
    if (error == 0 && entry.error == 0 && entry.refused.empty() && !entry.readable) error = EACCES;
    if (error == 0) error = entry.error;
    if (error != 0 || !entry.refused.empty()) {
      root.error = error != 0 ? error : EACCES;
      root.problem = shown + ": " + (entry.refused.empty() ? strerror(error) : entry.refused);
      return root;
    }
    place.fd = std::move(entry.fd);
    place.look = entry.look;
    place.path = shown;
    root.reader = entry.reader;
  }
  FileLook look;
  error = LookAt(place.Fd(), "", 0, false, &look);
  if (error != 0) {
    root.error = error;
    root.problem = given + ": " + strerror(error);
    return root;
  }
  root.info = look.info;
  root.found = look.found;
  root.path = PathOf(place.Fd());
  if (root.path.empty() || root.path[0] != '/') {
    root.path = given;
    while (root.path.size() > 1 && root.path.back() == '/') root.path.pop_back();
  }
  root.fd = std::move(place.fd);
  return root;
}

int OpenFoundFolder(int pathFd, const std::string& self, const SourceReader& reader, std::string* why) {
  int error = 0;
  int fd = ReopenAs(reader, pathFd, O_RDONLY | O_DIRECTORY, &error);
  if (fd >= 0) return fd;
  *why = reader.kind == SourceReader::Kind::kUser && Denied(error) ? Refusal(reader, self, strerror(error))
                                                                   : strerror(error);
  errno = error;
  return -1;
}

int OpenFoundFile(int pathFd, const FoundFile& found, const SourceReader& reader, std::string* why) {
  FileLook now;
  int error = LookAt(pathFd, "", 0, true, &now);
  if (error != 0) {
    *why = strerror(error);
    errno = error;
    return -1;
  }
  return OpenFoundFile(pathFd, now, found, reader, why);
}

int OpenFoundFile(int pathFd, const FileLook& now, const FoundFile& found, const SourceReader& reader,
                  std::string* why) {
  // The type too: a name removed and made again as a fifo may get the freed inode's number.
  if (!SameFile(now.found, found) || !S_ISREG(now.info.st_mode)) {
    *why = "it is no longer the file that was there when the image was laid out";
    errno = ESTALE;
    return -1;
  }
  int error = 0;
  int fd = ReopenAs(reader, pathFd, O_RDONLY | O_NOCTTY, &error);
  if (fd < 0) {
    *why = strerror(error);
    errno = error;
  }
  return fd;
}

}  // namespace posix
}  // namespace platform
