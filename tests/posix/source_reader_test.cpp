// The source tree as a reader of it finds it: what a walk found is what is opened for reading.
#include "platform/posix/image/source_reader.h"

#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "tests/e2e/disc_contents.h"

namespace {

namespace fs = std::filesystem;
using platform::posix::FileLook;
using platform::posix::LookAt;
using platform::posix::OpenFoundFile;
using platform::posix::SourceReader;
using platform::posix::UniqueFd;

std::string ReadAll(int fd) {
  std::string bytes;
  char buffer[256];
  for (ssize_t got; (got = read(fd, buffer, sizeof buffer)) > 0;)
    bytes.append(buffer, static_cast<size_t>(got));
  return bytes;
}

// The walk found "file" (a regular file); by the time it is read, its name may lead to something else. Only
// the file found is opened: anything else is refused without being opened (a fifo would block an open).
TEST(OpenFoundFileTest, OpensOnlyTheRegularFileTheWalkFound) {
  disc_contents::ScratchFolder scratch;
  struct Case {
    std::string name;
    std::function<void(const fs::path&)> change;  // what happens to the name after the walk
    int flags;                                    // how the name is looked up again
    std::string bytes;                            // what is read; empty when refused
  } cases[] = {
      {"the file as it was", [](const fs::path&) {}, O_PATH | O_NOFOLLOW, "found"},
      {"written to since", [](const fs::path& file) { disc_contents::WriteFile(file, "changed"); },
       O_PATH | O_NOFOLLOW, "changed"},
      {"another file renamed over it",
       [](const fs::path& file) {
         disc_contents::WriteFile(file.string() + ".new", "other");
         fs::rename(file.string() + ".new", file);
       },
       O_PATH | O_NOFOLLOW, ""},
      {"a fifo in its place",
       [](const fs::path& file) {
         fs::remove(file);
         mkfifo(file.c_str(), 0644);
       },
       O_PATH | O_NOFOLLOW, ""},
      {"a link to it, looked up without following",
       [](const fs::path& file) {
         fs::rename(file, file.string() + ".moved");
         fs::create_symlink(file.string() + ".moved", file);
       },
       O_PATH | O_NOFOLLOW, ""},
      {"a link to it, followed",
       [](const fs::path& file) {
         fs::rename(file, file.string() + ".moved");
         fs::create_symlink(file.string() + ".moved", file);
       },
       O_PATH, "found"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::path file = scratch / c.name;
    disc_contents::WriteFile(file, "found");
    FileLook walk;
    ASSERT_EQ(0, LookAt(AT_FDCWD, file.c_str(), AT_SYMLINK_NOFOLLOW, false, &walk));
    c.change(file);
    UniqueFd path(open(file.c_str(), c.flags | O_CLOEXEC));
    ASSERT_TRUE(path.Valid());
    std::string why;
    UniqueFd opened(OpenFoundFile(path.Get(), walk.found, SourceReader(), &why));
    if (c.bytes.empty()) {
      EXPECT_FALSE(opened.Valid());
      EXPECT_EQ("it is no longer the file that was there when the image was laid out", why);
    } else {
      ASSERT_TRUE(opened.Valid()) << why;
      EXPECT_EQ(c.bytes, ReadAll(opened.Get()));
    }
  }
}

}  // namespace
