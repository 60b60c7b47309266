// The scan of /proc/PID/fdinfo: each process's open files by mount, inode and locks, with the threads'
// own lists for a process whose first thread has ended.
#include "platform/posix/process/open_files.h"

#include <dirent.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <sstream>

namespace platform {
namespace posix {

namespace {

// Calls found with the text of each open file's fdinfo in folder (a /proc/PID/fdinfo folder) until it
// returns true; false when the folder lists nothing.
bool EachOpenFile(const std::string& folder, const std::function<bool(const std::string&)>& found,
                  bool* done) {
  DIR* files = opendir(folder.c_str());
  if (files == nullptr) return false;
  bool any = false;
  while (!*done) {
    dirent* file = readdir(files);
    if (file == nullptr) break;
    if (file->d_name[0] == '.') continue;
    any = true;
    std::ifstream info(folder + "/" + file->d_name);
    std::stringstream text;
    text << info.rdbuf();
    *done = found(text.str());
  }
  closedir(files);
  return any;
}

// The first process (this one too, with self) for which found returns true of one of its open files'
// fdinfo. A process whose first thread has ended lists its files under its other threads only.
pid_t FindProcess(bool self, const std::function<bool(const std::string&)>& found) {
  DIR* proc = opendir("/proc");
  if (proc == nullptr) return 0;
  std::string own = std::to_string(getpid());
  pid_t holder = 0;
  while (holder == 0) {
    dirent* process = readdir(proc);
    if (process == nullptr) break;
    std::string pid = process->d_name;
    if (pid.find_first_not_of("0123456789") != std::string::npos || (!self && pid == own)) continue;
    bool done = false;
    if (!EachOpenFile("/proc/" + pid + "/fdinfo", found, &done) && !done) {
      DIR* tasks = opendir(("/proc/" + pid + "/task").c_str());
      while (tasks != nullptr && !done) {
        dirent* task = readdir(tasks);
        if (task == nullptr) break;
        if (task->d_name[0] == '.' || pid == task->d_name) continue;
        if (EachOpenFile("/proc/" + pid + "/task/" + task->d_name + "/fdinfo", found, &done)) break;
      }
      if (tasks != nullptr) closedir(tasks);
    }
    if (done) holder = static_cast<pid_t>(std::stol(pid));
  }
  closedir(proc);
  return holder;
}

// The value of "key:\t..." in an fdinfo text; empty when it has none.
std::string Field(const std::string& text, const std::string& key) {
  size_t at = text.compare(0, key.size() + 1, key + ":") == 0 ? 0 : text.find("\n" + key + ":");
  if (at == std::string::npos) return std::string();
  at = text.find(':', at) + 1;
  size_t start = text.find_first_not_of(" \t", at);
  if (start == std::string::npos) return std::string();
  return text.substr(start, text.find('\n', start) - start);
}

}  // namespace

pid_t OpenFileHolder(uint64_t mountId, ino_t inode) {
  std::string mount = std::to_string(mountId);
  std::string number = std::to_string(inode);
  return FindProcess(false, [&](const std::string& info) {
    return Field(info, "ino") == number && Field(info, "mnt_id") == mount;
  });
}

pid_t OfdLockHolder(const std::string& lockTableName) {
  // "lock:\t1: OFDLCK ADVISORY READ -1 fe:00:1234 0 EOF"; waiters ("1: -> OFDLCK ...") hold nothing.
  return FindProcess(true, [&](const std::string& info) {
    std::istringstream lines(info);
    for (std::string line; std::getline(lines, line);) {
      if (line.compare(0, 5, "lock:") != 0) continue;
      std::istringstream fields(line.substr(5));
      std::string number, kind, mode, access, pid, where;
      if (fields >> number >> kind >> mode >> access >> pid >> where && kind == "OFDLCK" &&
          where == lockTableName)
        return true;
    }
    return false;
  });
}

bool HasEndedButHeld(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.compare(0, 6, "State:") == 0) return line.find('Z') != std::string::npos;
  return false;
}

}  // namespace posix
}  // namespace platform
