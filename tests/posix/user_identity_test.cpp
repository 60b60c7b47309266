// Work done as another user: the system judges it by that user's identity alone, on the thread that does
// it, and every other thread keeps root's.
#include "platform/posix/trust/user_identity.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>

#include "tests/e2e/disc_contents.h"

namespace {

namespace fs = std::filesystem;
using platform::posix::RunAsUser;

const uid_t kNobody = 65534;

// The lines of a thread's status that tell its identity: "Uid:" (real, effective, saved, file system),
// "Gid:", "Groups:" and "CapEff:".
std::string Identity(const std::string& status) {
  std::string lines;
  for (const char* key : {"Uid:", "Gid:", "Groups:", "CapEff:"}) {
    size_t at = status.find(std::string("\n") + key);
    if (at != std::string::npos) lines += status.substr(at + 1, status.find('\n', at + 1) - at);
  }
  return lines;
}

// Read in the work itself, which may make system calls only.
std::string ThreadStatus() {
  char buffer[4096];
  int fd = open("/proc/thread-self/status", O_RDONLY | O_CLOEXEC);
  ssize_t got = fd >= 0 ? read(fd, buffer, sizeof buffer) : -1;
  if (fd >= 0) close(fd);
  return got > 0 ? std::string(buffer, static_cast<size_t>(got)) : std::string();
}

class UserIdentityTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "only root has an identity to lend";
  }
};

// What nobody may open and what not, as the system decides for nobody: a file only root may read, one that
// is open to all, and the root of a process of root's, which the ptrace rule keeps from other users (root
// itself passes it by its capability, which the work must not have).
TEST_F(UserIdentityTest, TheSystemJudgesTheWorkAsTheUser) {
  disc_contents::ScratchFolder scratch;
  disc_contents::WriteFile(scratch / "closed.txt", "root's");
  fs::permissions(scratch / "closed.txt", fs::perms::owner_read | fs::perms::owner_write);
  disc_contents::WriteFile(scratch / "open.txt", "all's");
  pid_t process = fork();
  if (process == 0) {
    pause();
    _exit(0);
  }
  ASSERT_GT(process, 0);
  struct Case {
    std::string path;
    int flags;
    bool nobodyMay;
  } cases[] = {
      {(scratch / "closed.txt").string(), O_RDONLY, false},
      {(scratch / "open.txt").string(), O_RDONLY, true},
      {"/proc/" + std::to_string(process) + "/root", O_PATH, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    int asNobody = -1;
    int asRoot = -1;
    ASSERT_TRUE(RunAsUser(kNobody, [&] { asNobody = open(c.path.c_str(), c.flags | O_CLOEXEC); }));
    ASSERT_TRUE(RunAsUser(0, [&] { asRoot = open(c.path.c_str(), c.flags | O_CLOEXEC); }));
    EXPECT_EQ(c.nobodyMay, asNobody >= 0);
    EXPECT_TRUE(asRoot >= 0);
    if (asNobody >= 0) close(asNobody);
    if (asRoot >= 0) close(asRoot);
  }
  kill(process, SIGKILL);
  waitpid(process, nullptr, 0);
}

// While the work runs as nobody (with nobody's groups and no capabilities), every other thread keeps root's
// identity; after it, the thread that did it has root's again.
TEST_F(UserIdentityTest, OnlyTheWorkHasTheUsersIdentityAndOnlyWhileItRuns) {
  std::string root = Identity(ThreadStatus());
  int gate[2];
  ASSERT_EQ(0, pipe(gate));
  std::string during;
  std::string after;
  std::atomic<long> worker{0};
  std::thread asker([&] {
    RunAsUser(kNobody, [&] {
      during = ThreadStatus();
      worker = syscall(SYS_gettid);
      char byte;
      if (read(gate[0], &byte, 1) != 1) during.clear();
    });
    after = Identity(ThreadStatus());
  });
  while (worker == 0) usleep(1000);  // until the work holds the identity, waiting at the gate
  EXPECT_EQ(root, Identity(ThreadStatus()));
  std::string path = "/proc/self/task/" + std::to_string(worker) + "/status";
  EXPECT_NE(std::string::npos, disc_contents::ReadFile(path).find("\nGroups:\t65534 \n"));
  ASSERT_EQ(1, write(gate[1], "x", 1));
  asker.join();
  EXPECT_NE(std::string::npos, during.find("\nUid:\t0\t0\t0\t65534\n")) << during;
  EXPECT_NE(std::string::npos, during.find("\nGid:\t0\t0\t0\t65534\n")) << during;
  EXPECT_NE(std::string::npos, during.find("\nCapEff:\t0000000000000000\n")) << during;
  EXPECT_EQ(root, after);
  close(gate[0]);
  close(gate[1]);
}

}  // namespace
