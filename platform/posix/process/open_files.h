// Which process holds a file open or locked, as the system tells of each process's open files
// (/proc/PID/fdinfo), never by looking at the files themselves: a file of a FUSE file system whose server
// does not answer would hold such a look for good.
#pragma once

#include <stdint.h>
#include <sys/types.h>

#include <string>

namespace platform {
namespace posix {

/// The first process (other than this one) with the file open that lies on the mount mountId (statx's mount
/// id) with inode inode; 0 when none that this user may look into has it.
pid_t OpenFileHolder(uint64_t mountId, ino_t inode);

/// The process with an open file that holds an open-file-description lock on the file the lock table
/// (/proc/locks) names lockTableName ("fe:00:1234"), which that table gives no process (this one included);
/// 0 when none this user may look into has it.
pid_t OfdLockHolder(const std::string& lockTableName);

/// Whether the process has ended while a thread of it is still held up in the system (its first thread is
/// a zombie, and its open files go only with the last thread).
bool HasEndedButHeld(pid_t pid);

}  // namespace posix
}  // namespace platform
