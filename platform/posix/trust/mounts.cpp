// The mount tables, read from /proc: this process's, and those of the other mount namespaces for a mount
// reached through /proc/PID/root.
#include "platform/posix/trust/mounts.h"

#include <dirent.h>
#include <limits.h>
#include <stdio.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <sstream>

#include "platform/posix/trust/trusted_path.h"

namespace platform {
namespace posix {

namespace {

// A line of a mount table: "id parent major:minor root point options [optional...] - type source super".
struct Mount {
  dev_t device = 0;
  std::string point;
  std::string type;
  std::string superOptions;
};

// A mount point as the tables write it, with "\040" for a space (and so for tab, line end and "\\").
std::string Unescaped(const std::string& text) {
  auto octal = [&text](size_t at) { return text[at] >= '0' && text[at] <= '7'; };
  std::string plain;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 3 < text.size() && octal(i + 1) && octal(i + 2) && octal(i + 3)) {
      plain.push_back(
          static_cast<char>((text[i + 1] - '0') * 64 + (text[i + 2] - '0') * 8 + (text[i + 3] - '0')));
      i += 3;
    } else {
      plain.push_back(text[i]);
    }
  }
  return plain;
}

bool FindIn(const std::string& table, uint64_t id, Mount* mount) {
  std::ifstream lines(table);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    uint64_t number = 0;
    std::string parent, device, root;
    if (!(fields >> number) || number != id) continue;
    fields >> parent >> device >> root >> mount->point;
    unsigned major = 0, minor = 0;
    if (sscanf(device.c_str(), "%u:%u", &major, &minor) == 2) mount->device = makedev(major, minor);
    size_t dash = line.find(" - ");
    if (dash == std::string::npos) return false;
    std::istringstream rest(line.substr(dash + 3));
    std::string source;
    rest >> mount->type >> source >> mount->superOptions;
    return true;
  }
  return false;
}

// The mount in this process's table, or else in that of another mount namespace (one per namespace).
bool FindMount(uint64_t id, Mount* mount) {
  if (FindIn("/proc/self/mountinfo", id, mount)) return true;
  DIR* proc = opendir("/proc");
  if (proc == nullptr) return false;
  std::set<std::string> namespaces;
  bool found = false;
  while (!found) {
    dirent* process = readdir(proc);
    if (process == nullptr) break;
    std::string pid = process->d_name;
    if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
    char name[PATH_MAX];
    ssize_t length = readlink(("/proc/" + pid + "/ns/mnt").c_str(), name, sizeof name);
    if (length <= 0 || !namespaces.insert(std::string(name, static_cast<size_t>(length))).second) continue;
    found = FindIn("/proc/" + pid + "/mountinfo", id, mount);
  }
  closedir(proc);
  return found;
}

// The user a FUSE mount was made for ("user_id=N" among its options); -1 when it tells none.
long FuseUser(const std::string& superOptions) {
  std::istringstream options(superOptions);
  std::string option;
  while (std::getline(options, option, ','))
    if (option.compare(0, 8, "user_id=") == 0) return std::stol(option.substr(8));
  return -1;
}

bool IsFuse(const std::string& type) {
  return type == "fuse" || type == "fuseblk" || type.compare(0, 5, "fuse.") == 0;
}

}  // namespace

std::string MountType(uint64_t mountId, dev_t device) {
  // Mount numbers are used again after an unmount: one known is taken only with the same device.
  static std::mutex lock;
  static std::map<uint64_t, Mount> known;
  std::lock_guard<std::mutex> hold(lock);
  auto found = known.find(mountId);
  if (found != known.end() && found->second.device == device) return found->second.type;
  Mount mount;
  if (!FindMount(mountId, &mount) || mount.device != device) return std::string();
  known[mountId] = mount;
  return mount.type;
}

bool LooksAreCurrent(const std::string& type) {
  static const char* const kRemote[] = {"nfs",  "nfs4",     "cifs",      "smb3",   "smbfs", "ceph",
                                        "9p",   "afs",      "virtiofs",  "lustre", "gfs2",  "ocfs2",
                                        "coda", "orangefs", "glusterfs", "davfs"};
  if (type.empty() || IsFuse(type)) return false;
  for (const char* remote : kRemote)
    if (type == remote) return false;
  return true;
}

std::string WhyNotEntered(uint64_t mountId) {
  Mount mount;
  if (!FindMount(mountId, &mount))
    return "it is on a file system no mount table lists (unmounted while it was looked at): not entered";
  if (!IsFuse(mount.type)) return std::string();
  long user = FuseUser(mount.superOptions);
  if (user >= 0 && IsTrustedUser(static_cast<uid_t>(user))) return std::string();
  return "it is on a FUSE file system of " +
         (user >= 0 ? UserName(static_cast<uid_t>(user)) + "'s" : std::string("another user's")) +
         " (mounted on " + Unescaped(mount.point) +
         "), which is not entered: its server could hold the run for good";
}

}  // namespace posix
}  // namespace platform
