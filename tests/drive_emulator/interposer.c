// The C library calls the emulated drive answers in place of a kernel driver. The runner makes /dev/sr0 a
// real block device node of the SCSI CD-ROM major (11) in a private /dev, so stat, realpath, access and
// /proc/PID/fd see a drive as they would; only what needs the driver behind the node is answered here:
//   open family   The kernel refuses a node without a driver with ENXIO after checking permissions. Such an
//                 open of a block node of major 11 becomes an O_PATH descriptor of the node itself: fstat,
//                 and stat of /proc/PID/fd/N, then show the drive, as the program's holder search expects.
//                 O_EXCL takes an exclusive flock on the folder's "exclusive.lock" (EBUSY while another
//                 open description holds it), as the block layer refuses a second exclusive opener.
//   ioctl         SG_IO carries the SCSI commands to the emulated drive; the sr driver's identity calls
//                 are answered as it answers them (SG_GET_SCSI_ID and HDIO_GET_IDENTITY are not its own).
//   flock, fcntl  Locks on an O_PATH descriptor fail (EBADF); they are taken on side files of the folder.
//                 F_GETFL tells the mode the node was opened with, not O_PATH.
//   fopen of /proc/locks
//                 The flock on the side file is listed there under the side file's inode: the copy read
//                 through fopen names the node's inode instead, so a lock holder is found by the node.
//   close         Drops the side locks with the descriptor.
// A process with EMULATED_DRIVE_HOLD set opens the drive exclusively when it starts and keeps it: the
// second holder of the tests. One with EMULATED_DRIVE_CHECK set checks the folder's description first.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <linux/cdrom.h>
#include <pthread.h>
#include <scsi/scsi.h>
#include <scsi/sg.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "emulated_drive.h"

// The SCSI CD-ROM major; the runner picks the minor.
#define DRIVE_MAJOR 11

#define REAL(name) ((__typeof__(&name))real_symbol(#name))

static void* real_symbol(const char* name) {
  // The next definition after this library: the C library's, or a sanitizer's interceptor before it.
  void* symbol = dlsym(RTLD_NEXT, name);
  if (symbol == NULL) abort();
  return symbol;
}

// Descriptors of the emulated node this process holds.
struct emulated_fd {
  int used;
  int fd;
  int flags;  // the open flags, as F_GETFL reports them
  dev_t dev;  // the node, to recognise a descriptor number the system reused for something else
  ino_t ino;
  int exclusive_fd;  // the side file held for O_EXCL, -1 when none
  int flock_fd;      // the side file of flock, -1 until used
  int fcntl_fd;      // the side file of fcntl record locks, -1 until used
};

#define MAX_EMULATED_FDS 64
static struct emulated_fd g_fds[MAX_EMULATED_FDS];
static pthread_mutex_t g_fds_mutex = PTHREAD_MUTEX_INITIALIZER;

static int is_drive_node(const struct stat* info) {
  return S_ISBLK(info->st_mode) && major(info->st_rdev) == DRIVE_MAJOR;
}

static int side_file(const char* name) {
  if (drive_folder() == NULL) return -1;
  char path[4096];
  snprintf(path, sizeof path, "%s/%s", drive_folder(), name);
  return REAL(open)(path, O_RDWR | O_CREAT | O_CLOEXEC, 0666);
}

// The entry of fd, or NULL when fd is no emulated descriptor (any more).
static struct emulated_fd* find_fd(int fd) {
  struct emulated_fd* found = NULL;
  pthread_mutex_lock(&g_fds_mutex);
  for (int i = 0; i < MAX_EMULATED_FDS; ++i)
    if (g_fds[i].used && g_fds[i].fd == fd) found = &g_fds[i];
  pthread_mutex_unlock(&g_fds_mutex);
  if (found == NULL) return NULL;
  struct stat info;
  if (fstat(fd, &info) != 0 || info.st_dev != found->dev || info.st_ino != found->ino ||
      !is_drive_node(&info))
    return NULL;  // closed behind our back and the number reused
  return found;
}

static void drop_fd(struct emulated_fd* entry) {
  if (entry->exclusive_fd >= 0) REAL(close)(entry->exclusive_fd);
  if (entry->flock_fd >= 0) REAL(close)(entry->flock_fd);
  if (entry->fcntl_fd >= 0) REAL(close)(entry->fcntl_fd);
  entry->used = 0;
}

struct node_state {
  int lost;
  int disc;
};

static int read_node_state(struct drive_state* state, void* context) {
  struct node_state* node = context;
  node->lost = state->lost;
  node->disc = disc_present(state);
  return 0;
}

// After an open of dirfd/path with flags failed: the emulated descriptor when it was the drive's node.
static int open_emulated(int dirfd, const char* path, int flags, int error) {
  struct stat info;
  int nofollow = (flags & O_NOFOLLOW) ? AT_SYMLINK_NOFOLLOW : 0;
  if (error != ENXIO || drive_folder() == NULL || fstatat(dirfd, path, &info, nofollow) != 0 ||
      !is_drive_node(&info)) {
    errno = error;
    return -1;
  }
  // A lost drive is gone: the node stays, without a driver behind it. The sr driver refuses a blocking
  // open without a disc (libburn and the program open without blocking).
  struct node_state node = {0, 1};
  if (with_drive_state(read_node_state, &node) == 0 && (node.lost || (!node.disc && !(flags & O_NONBLOCK)))) {
    errno = node.lost ? ENXIO : ENOMEDIUM;
    return -1;
  }
  int exclusive = -1;
  if (flags & O_EXCL) {
    exclusive = side_file("exclusive.lock");
    if (exclusive >= 0 && flock(exclusive, LOCK_EX | LOCK_NB) != 0) {
      REAL(close)(exclusive);
      errno = EBUSY;
      return -1;
    }
  }
  int fd = REAL(openat)(dirfd, path, O_PATH | (flags & (O_CLOEXEC | O_NOFOLLOW)));
  if (fd < 0) {
    if (exclusive >= 0) REAL(close)(exclusive);
    return -1;
  }
  pthread_mutex_lock(&g_fds_mutex);
  // The entry a descriptor of the same number left behind (closed where we did not see it), else a free one.
  struct emulated_fd* entry = NULL;
  for (int i = 0; i < MAX_EMULATED_FDS && entry == NULL; ++i)
    if (g_fds[i].used && g_fds[i].fd == fd) entry = &g_fds[i];
  for (int i = 0; i < MAX_EMULATED_FDS && entry == NULL; ++i)
    if (!g_fds[i].used) entry = &g_fds[i];
  if (entry != NULL) {
    if (entry->used) drop_fd(entry);
    *entry = (struct emulated_fd){
        1, fd, flags & ~(O_CREAT | O_EXCL | O_NOCTTY | O_TRUNC), info.st_dev, info.st_ino, exclusive, -1, -1};
  }
  pthread_mutex_unlock(&g_fds_mutex);
  if (entry == NULL) {
    if (exclusive >= 0) REAL(close)(exclusive);
    REAL(close)(fd);
    errno = EMFILE;
    return -1;
  }
  return fd;
}

static mode_t mode_argument(int flags, va_list args) {
  return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? va_arg(args, mode_t) : 0;
}

int open(const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  mode_t mode = mode_argument(flags, args);
  va_end(args);
  int fd = REAL(open)(path, flags, mode);
  return fd >= 0 ? fd : open_emulated(AT_FDCWD, path, flags, errno);
}

int open64(const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  mode_t mode = mode_argument(flags, args);
  va_end(args);
  int fd = REAL(open64)(path, flags, mode);
  return fd >= 0 ? fd : open_emulated(AT_FDCWD, path, flags, errno);
}

int openat(int dirfd, const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  mode_t mode = mode_argument(flags, args);
  va_end(args);
  int fd = REAL(openat)(dirfd, path, flags, mode);
  return fd >= 0 ? fd : open_emulated(dirfd, path, flags, errno);
}

int openat64(int dirfd, const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  mode_t mode = mode_argument(flags, args);
  va_end(args);
  int fd = REAL(openat64)(dirfd, path, flags, mode);
  return fd >= 0 ? fd : open_emulated(dirfd, path, flags, errno);
}

// The checked forms that _FORTIFY_SOURCE builds (Debian's packages among them) call.
int __open_2(const char* path, int flags) {
  int fd = REAL(__open_2)(path, flags);
  return fd >= 0 ? fd : open_emulated(AT_FDCWD, path, flags, errno);
}

int __open64_2(const char* path, int flags) {
  int fd = REAL(__open64_2)(path, flags);
  return fd >= 0 ? fd : open_emulated(AT_FDCWD, path, flags, errno);
}

int __openat_2(int dirfd, const char* path, int flags) {
  int fd = REAL(__openat_2)(dirfd, path, flags);
  return fd >= 0 ? fd : open_emulated(dirfd, path, flags, errno);
}

int __openat64_2(int dirfd, const char* path, int flags) {
  int fd = REAL(__openat64_2)(dirfd, path, flags);
  return fd >= 0 ? fd : open_emulated(dirfd, path, flags, errno);
}

int close(int fd) {
  struct emulated_fd* entry = find_fd(fd);
  if (entry != NULL) {
    pthread_mutex_lock(&g_fds_mutex);
    drop_fd(entry);
    pthread_mutex_unlock(&g_fds_mutex);
  }
  return REAL(close)(fd);
}

int flock(int fd, int operation) {
  struct emulated_fd* entry = find_fd(fd);
  if (entry == NULL) return REAL(flock)(fd, operation);
  if (entry->flock_fd < 0) entry->flock_fd = side_file("flock.lock");
  return REAL(flock)(entry->flock_fd, operation);
}

static int emulated_fcntl(struct emulated_fd* entry, int command, void* argument) {
  switch (command) {
    case F_GETFL:
      return entry->flags;
    case F_SETFL:
      entry->flags = (entry->flags & O_ACCMODE) | ((int)(intptr_t)argument & ~O_ACCMODE);
      return 0;
    case F_SETOWN:  // the sr driver takes no signals; libburn sets an owner and ignores the result
    case F_GETOWN:
      return 0;
    case F_GETLK:
    case F_SETLK:
    case F_SETLKW:
    case F_OFD_GETLK:
    case F_OFD_SETLK:
    case F_OFD_SETLKW:
      if (entry->fcntl_fd < 0) entry->fcntl_fd = side_file("fcntl.lock");
      return REAL(fcntl)(entry->fcntl_fd, command, argument);
    default:
      return REAL(fcntl)(entry->fd, command, argument);
  }
}

int fcntl(int fd, int command, ...) {
  va_list args;
  va_start(args, command);
  void* argument = va_arg(args, void*);  // an int or a pointer: both travel in one register
  va_end(args);
  struct emulated_fd* entry = find_fd(fd);
  return entry != NULL ? emulated_fcntl(entry, command, argument) : REAL(fcntl)(fd, command, argument);
}

int fcntl64(int fd, int command, ...) {
  va_list args;
  va_start(args, command);
  void* argument = va_arg(args, void*);
  va_end(args);
  struct emulated_fd* entry = find_fd(fd);
  return entry != NULL ? emulated_fcntl(entry, command, argument) : REAL(fcntl64)(fd, command, argument);
}

// The ioctl calls of the SCSI CD-ROM driver that libburn, xorriso and the program make.
static int emulated_ioctl(unsigned long request, void* argument) {
  switch (request) {
    case SG_IO:
      return emulate_sg_io((sg_io_hdr_t*)argument);
    case SCSI_IOCTL_GET_IDLUN: {
      int* idlun = (int*)argument;  // host, channel, target and LUN 0; a unique host id
      idlun[0] = 0;
      idlun[1] = 1;
      return 0;
    }
    case SCSI_IOCTL_GET_BUS_NUMBER:
      *(int*)argument = 0;
      return 0;
    case CDROM_GET_CAPABILITY:
      return CDC_CLOSE_TRAY | CDC_OPEN_TRAY | CDC_LOCK | CDC_SELECT_SPEED | CDC_MEDIA_CHANGED | CDC_CD_R |
             CDC_CD_RW | CDC_DVD | CDC_DVD_R | CDC_DVD_RAM | CDC_GENERIC_PACKET | CDC_MRW | CDC_MRW_W |
             CDC_RAM;
    case CDROM_DRIVE_STATUS:
      return emulated_drive_status();
    default:
      // SG_GET_SCSI_ID belongs to the sg driver, HDIO_GET_IDENTITY to IDE disks: not the sr node's.
      errno = ENOTTY;
      return -1;
  }
}

int ioctl(int fd, unsigned long request, ...) {
  va_list args;
  va_start(args, request);
  void* argument = va_arg(args, void*);
  va_end(args);
  if (find_fd(fd) == NULL) return REAL(ioctl)(fd, request, argument);
  return emulated_ioctl(request, argument);
}

// The system's lock table with the side file of flock named by the node's device and inode.
static FILE* rewritten_locks(const char* mode) {
  char lock_path[4096];
  struct stat side, node;
  const char* node_path = getenv("EMULATED_DRIVE_NODE");
  snprintf(lock_path, sizeof lock_path, "%s/flock.lock", drive_folder());
  if (stat(lock_path, &side) != 0 || stat(node_path != NULL ? node_path : "/dev/sr0", &node) != 0)
    return REAL(fopen)("/proc/locks", mode);
  char from[64], to[64];
  snprintf(from, sizeof from, " %02x:%02x:%llu ", major(side.st_dev), minor(side.st_dev),
           (unsigned long long)side.st_ino);
  snprintf(to, sizeof to, " %02x:%02x:%llu ", major(node.st_dev), minor(node.st_dev),
           (unsigned long long)node.st_ino);
  FILE* table = REAL(fopen)("/proc/locks", "re");
  int copy = memfd_create("locks", MFD_CLOEXEC);
  if (table == NULL || copy < 0) {
    if (table != NULL) fclose(table);
    if (copy >= 0) REAL(close)(copy);
    return REAL(fopen)("/proc/locks", mode);
  }
  char line[512];
  while (fgets(line, sizeof line, table) != NULL) {
    char* at = strstr(line, from);
    char out[600];
    if (at != NULL)
      snprintf(out, sizeof out, "%.*s%s%s", (int)(at - line), line, to, at + strlen(from));
    else
      snprintf(out, sizeof out, "%s", line);
    if (write(copy, out, strlen(out)) < 0) break;
  }
  fclose(table);
  lseek(copy, 0, SEEK_SET);
  FILE* result = fdopen(copy, "r");
  if (result == NULL) REAL(close)(copy);
  return result;
}

FILE* fopen(const char* path, const char* mode) {
  if (drive_folder() != NULL && strcmp(path, "/proc/locks") == 0) return rewritten_locks(mode);
  return REAL(fopen)(path, mode);
}

FILE* fopen64(const char* path, const char* mode) {
  if (drive_folder() != NULL && strcmp(path, "/proc/locks") == 0) return rewritten_locks(mode);
  return REAL(fopen64)(path, mode);
}

static int accept_state(struct drive_state* state, void* context) {
  (void)state;
  (void)context;
  return 0;
}

// Two roles a process can be started in: checking a new description (it is read, and saved in the state's
// own form), and holding the drive open exclusively, as another program would.
__attribute__((constructor)) static void start_in_role(void) {
  if (getenv("EMULATED_DRIVE_CHECK") != NULL) {
    unsetenv("EMULATED_DRIVE_CHECK");
    if (with_drive_state(accept_state, NULL) != 0) {
      fprintf(stderr, "emulated drive: the description in %s/state cannot be used\n",
              drive_folder() != NULL ? drive_folder() : "$EMULATED_DRIVE_DIR");
      _exit(1);
    }
  }
  const char* node = getenv("EMULATED_DRIVE_HOLD");
  if (node == NULL || node[0] == '\0') return;
  // Only the process started with it; its children are ordinary processes.
  unsetenv("EMULATED_DRIVE_HOLD");
  if (open(node, O_RDONLY | O_NONBLOCK | O_EXCL) < 0) {
    fprintf(stderr, "emulated drive: cannot hold %s: %s\n", node, strerror(errno));
    _exit(1);
  }
}
