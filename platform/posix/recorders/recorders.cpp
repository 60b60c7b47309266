// Recorder discovery: the recorder setting, libburn's drive scan, and the names of each recorder.
#include "platform/posix/recorders/recorders.h"

#include <dirent.h>
#include <fcntl.h>
#include <libburn/libburn.h>
#include <stdint.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <iterator>
#include <mutex>
#include <unordered_map>

#include "platform/posix/drives/media_types.h"
#include "platform/posix/process/messages.h"
#include "platform/posix/trust/trusted_path.h"

namespace platform {
namespace posix {

const char kRecorderSettingName[] = "MORVADYN_RECORDERS";

namespace {

struct SettingEntry {
  std::string driveName;  // "E:\" or empty
  RecorderTarget target;
  std::string identity;  // what makes entries one recorder: what the target leads to (Resolved)
};

std::string WithBackslash(const std::string& name) {
  if (!name.empty() && name.back() == '\\') return name;
  return name + "\\";
}

// Where a path leads by a trusted walk (WalkTrusted: only links and folders no other user could have put
// there or change), so that discovery finds what opening the target finds later.
struct Resolved {
  std::string path;  // absolute, links in its folders resolved; the path as given when the walk failed
  bool device = false;
  std::string identity;  // "inode:DEV:INO" of what is there, or "path:PATH" for nothing yet
  std::string problem;   // why the path needs what another user could change; empty when it does not
};

// With followLast, a link at the last name that may be followed is followed, so a drive named by a udev
// link is found at its node; without, the last name is kept as it is, so that a link there is seen, and
// refused, when the target is opened.
Resolved Resolve(const std::string& path, bool followLast) {
  Resolved resolved;
  TrustedWalk walk;
  WalkTrusted(path, followLast, &walk);
  struct stat info;
  if (walk.folder < 0) {
    if (walk.refused) resolved.problem = walk.problem;
    resolved.path = path;
    while (resolved.path.size() > 1 && resolved.path.back() == '/') resolved.path.pop_back();
  } else {
    resolved.path = walk.Path();
    if (fstatat(walk.folder, walk.name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0) {
      resolved.device = S_ISBLK(info.st_mode) || S_ISCHR(info.st_mode);
      resolved.identity = "inode:" + std::to_string(info.st_dev) + ":" + std::to_string(info.st_ino);
    }
  }
  if (resolved.identity.empty()) resolved.identity = "path:" + resolved.path;
  return resolved;
}

// "[DRIVE=]TARGET[#MEDIA]"; the part before "=" is a drive name only when it holds no "/", and the last
// "#" starts the medium's name, so that a file name may hold "#" ("/d/a#b.iso#DISK"). False for an empty
// entry, and, with the reason in problem, for one that refuses the whole setting: a medium of no known name
// (a misspelt one taken as part of the path would make a disc of no size limit under another name), a
// relative path, or one that needs a link or folder another user could change.
bool ParseEntry(const std::string& text, SettingEntry* entry, std::string* problem) {
  std::string target = text;
  size_t equals = text.find('=');
  if (equals != std::string::npos && text.substr(0, equals).find('/') == std::string::npos) {
    if (equals > 0) entry->driveName = WithBackslash(text.substr(0, equals));
    target = text.substr(equals + 1);
  }
  size_t hash = target.rfind('#');
  IMAPI_MEDIA_PHYSICAL_TYPE media = IMAPI_MEDIA_TYPE_DISK;
  if (hash != std::string::npos) {
    std::string name = target.substr(hash + 1);
    if (!ParseMediaName(name, &media)) {
      *problem =
          std::string(kRecorderSettingName) + ": unknown medium \"" + name +
          "\" (the media: " + KnownMediaNames() +
          ", in any letter case, or their numbers 1 to 19; a file name that holds \"#\" is followed by "
          "its medium, #DISK) in the entry " +
          text;
      return false;
    }
    target = target.substr(0, hash);
  }
  if (target.empty()) return false;
  RecorderTarget& recorder = entry->target;
  const std::string stdioPrefix = "stdio:";
  bool stdio = target.compare(0, stdioPrefix.size(), stdioPrefix) == 0;
  // libburn's own address of a pseudo-drive: the rest is a file or block device.
  std::string path = stdio ? target.substr(stdioPrefix.size()) : target;
  if (path.empty()) return false;
  // A relative path would be found from whatever folder a command runs in (a script's, cron's).
  if (path[0] != '/') {
    *problem = std::string(kRecorderSettingName) + ": " + path +
               " is not an absolute path: it would be looked up from the folder each command runs in";
    return false;
  }
  Resolved resolved = Resolve(path, !stdio);
  if (!stdio && !resolved.device) resolved = Resolve(path, false);
  if (!resolved.problem.empty()) {
    *problem = std::string(kRecorderSettingName) + ": " + path + ": " + resolved.problem;
    return false;
  }
  recorder.kind = stdio             ? RecorderKind::kStdioDrive
                  : resolved.device ? RecorderKind::kDrive
                                    : RecorderKind::kImageFile;
  recorder.path = resolved.path;
  recorder.uniqueId = stdio ? stdioPrefix + recorder.path : recorder.path;
  recorder.imageMedia = media;
  recorder.volumePaths.push_back(WithBackslash(recorder.uniqueId));
  entry->identity = resolved.identity;
  return true;
}

// The setting's entries; none, with the reason in problem, when one of them is refused.
std::vector<SettingEntry> ReadSetting(const std::string& text, std::string* problem) {
  std::vector<SettingEntry> entries;
  size_t start = 0;
  while (start <= text.size() && problem->empty()) {
    size_t end = text.find(';', start);
    if (end == std::string::npos) end = text.size();
    SettingEntry entry;
    if (ParseEntry(text.substr(start, end - start), &entry, problem)) entries.push_back(entry);
    if (!problem->empty()) return std::vector<SettingEntry>();
    start = end + 1;
  }
  return entries;
}

// Whether a scanned drive writes some media: its CD/DVD write bits, or a profile libburn writes (the only
// way a BD or DVD+ writer shows).
bool IsWriter(burn::burn_drive_info& info) {
  if (info.write_cdr || info.write_cdrw || info.write_dvdr || info.write_dvdram) return true;
  static const int kWritten[] = {0x09, 0x0a, 0x11, 0x12, 0x13, 0x14, 0x15, 0x1a, 0x1b, 0x2b, 0x41, 0x43};
  int count = 0;
  int profiles[64];
  char current[64];
  if (burn::burn_drive_get_all_profiles(info.drive, &count, profiles, current) <= 0) return false;
  for (int i = 0; i < count && i < 64; ++i)
    if (std::find(std::begin(kWritten), std::end(kWritten), profiles[i]) != std::end(kWritten)) return true;
  return false;
}

// The device nodes of the writing drives libburn finds; scanned once, since a scan probes every drive.
const std::vector<std::string>& ScannedDrives() {
  static std::once_flag once;
  static std::vector<std::string> nodes;
  std::call_once(once, [] {
    if (!StartBurnLibrary()) return;
    // The scan opens drives without O_EXCL: a busy drive (mounted, or burning in another program) is then
    // listed like any other, and the scan does not wait for it to come free (libburn waits twice 2 s per
    // busy drive otherwise). Grabs stay exclusive.
    burn::burn_preset_device_open(0, 0, 0);
    burn::burn_drive_info* infos = nullptr;
    unsigned int count = 0;
    // The scan runs in the background: it is finished only when it returns non-zero.
    int done = 0;
    while ((done = burn::burn_drive_scan(&infos, &count)) == 0) usleep(1000);
    burn::burn_preset_device_open(1, 0, 0);
    if (done < 0) return;
    for (unsigned int i = 0; i < count; ++i) {
      char address[BURN_DRIVE_ADR_LEN];
      if (IsWriter(infos[i]) && burn::burn_drive_get_adr(&infos[i], address) > 0) {
        nodes.push_back(Resolve(address, true).path);
      }
      // Let go of each drive at once: it is grabbed again when used.
      burn::burn_drive_info_forget(&infos[i], 0);
    }
    if (infos != nullptr) burn::burn_drive_info_free(infos);
    TakeBurnProblem();
  });
  return nodes;
}

// The links in /dev to each drive node (udev's /dev/cdrom, /dev/dvd, ...), read once per discovery.
std::unordered_map<std::string, std::vector<std::string>> DeviceLinks() {
  std::unordered_map<std::string, std::vector<std::string>> links;
  DIR* dev = opendir("/dev");
  if (dev == nullptr) return links;
  while (dirent* item = readdir(dev)) {
    if (item->d_type != DT_LNK && item->d_type != DT_UNKNOWN) continue;
    std::string path = std::string("/dev/") + item->d_name;
    struct stat info;
    if (lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) continue;
    Resolved node = Resolve(path, true);
    if (node.device) links[node.path].push_back(path);
  }
  closedir(dev);
  for (auto& entry : links) std::sort(entry.second.begin(), entry.second.end());
  return links;
}

void AddName(RecorderTarget* recorder, const std::string& name) {
  if (name.empty()) return;
  if (std::find(recorder->volumePaths.begin(), recorder->volumePaths.end(), name) ==
      recorder->volumePaths.end())
    recorder->volumePaths.push_back(name);
}

std::string FoldedCase(const std::string& name) {
  std::string folded = name;
  for (char& c : folded)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return folded;
}

// The recorders of a setting and a drive scan: entries leading to one file become one recorder with all of
// their drive names. A name that two recorders answer to, letter case ignored as the drive lookup ignores
// it, would pick either of them: the setting is refused.
struct Discovery {
  std::vector<RecorderTarget> recorders;
  std::unordered_map<std::string, size_t> byUniqueId;
  std::string problem;  // why the setting is refused; empty when it is not
};

Discovery Discover(const std::vector<SettingEntry>& entries, const std::vector<std::string>& drives) {
  Discovery found;
  std::vector<RecorderTarget>& recorders = found.recorders;
  std::unordered_map<std::string, size_t> byIdentity;
  // What makes two entries one recorder: the file or node they lead to (hard links, "..", the links of a
  // drive), or, for a file that does not exist yet, its path.
  auto add = [&](const RecorderTarget& target, const std::string& identity) -> RecorderTarget* {
    auto known = byIdentity.emplace(identity, recorders.size());
    if (!known.second) return &recorders[known.first->second];
    recorders.push_back(target);
    return &recorders.back();
  };
  for (const SettingEntry& entry : entries) AddName(add(entry.target, entry.identity), entry.driveName);
  for (const std::string& node : drives) {
    RecorderTarget drive;
    drive.uniqueId = node;
    drive.path = node;
    drive.volumePaths.push_back(WithBackslash(node));
    add(drive, Resolve(node, true).identity);
  }
  bool anyDrive = std::any_of(recorders.begin(), recorders.end(),
                              [](const RecorderTarget& r) { return r.kind == RecorderKind::kDrive; });
  if (anyDrive) {
    std::unordered_map<std::string, std::vector<std::string>> links = DeviceLinks();
    for (RecorderTarget& recorder : recorders) {
      if (recorder.kind != RecorderKind::kDrive) continue;
      auto found = links.find(recorder.path);
      if (found == links.end()) continue;
      for (const std::string& link : found->second) AddName(&recorder, WithBackslash(link));
    }
  }
  std::unordered_map<std::string, size_t> byName;
  for (size_t i = 0; i < recorders.size(); ++i) {
    found.byUniqueId.emplace(recorders[i].uniqueId, i);
    for (const std::string& name : recorders[i].volumePaths) {
      auto named = byName.emplace(FoldedCase(name), i);
      if (named.second || named.first->second == i) continue;
      const RecorderTarget& other = recorders[named.first->second];
      found.problem = std::string(kRecorderSettingName) + " is ambiguous: the name " + name + " of " +
                      recorders[i].uniqueId + " is also, letter case ignored, a name of " + other.uniqueId +
                      "; give each recorder names of its own";
      return found;
    }
  }
  return found;
}

// One discovery per process and setting: commands open recorders one after another, and each would
// otherwise read the whole setting again.
struct DiscoveryCache {
  std::mutex mutex;
  bool valid = false;
  bool scanned = false;
  std::string setting;
  Discovery discovery;
};

DiscoveryCache& Cache() {
  static DiscoveryCache cache;
  return cache;
}

// The discovery of the current setting; with the drive scan when scan is set (a unique id the setting
// names needs none).
const Discovery& CurrentDiscovery(bool scan) {
  DiscoveryCache& cache = Cache();
  const char* value = getenv(kRecorderSettingName);
  std::string setting = value == nullptr ? std::string() : value;
  if (!cache.valid || cache.setting != setting || (scan && !cache.scanned)) {
    std::string problem;
    std::vector<SettingEntry> entries = ReadSetting(setting, &problem);
    cache.discovery = Discover(entries, scan ? ScannedDrives() : std::vector<std::string>());
    if (!problem.empty()) cache.discovery.problem = problem;
    cache.setting = setting;
    cache.scanned = scan;
    cache.valid = true;
  }
  return cache.discovery;
}

}  // namespace

HRESULT ListRecorders(std::vector<RecorderTarget>* recorders, std::string* problem) {
  std::lock_guard<std::mutex> hold(Cache().mutex);
  const Discovery& discovery = CurrentDiscovery(true);
  *problem = discovery.problem;
  if (!problem->empty()) return E_INVALIDARG;
  *recorders = discovery.recorders;
  return S_OK;
}

bool FindRecorder(const std::string& uniqueId, RecorderTarget* target) {
  std::lock_guard<std::mutex> hold(Cache().mutex);
  for (bool scan : {false, true}) {
    const Discovery& discovery = CurrentDiscovery(scan || Cache().scanned);
    auto found = discovery.byUniqueId.find(uniqueId);
    if (found != discovery.byUniqueId.end()) {
      *target = discovery.recorders[found->second];
      return true;
    }
  }
  return false;
}

void ForgetDiscovery() {
  std::lock_guard<std::mutex> hold(Cache().mutex);
  Cache().valid = false;
}

}  // namespace posix
}  // namespace platform
