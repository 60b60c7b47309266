// The full-path stand-in: a relative path joined to the working folder and nothing else resolved, the
// system's convention for the room it needs, and working folders of any length.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/wintypes.h"
#include "tests/posix/posix_fixture.h"

namespace posix_test {
namespace {

std::u16string Wide(const std::string& text) { return std::u16string(text.begin(), text.end()); }
std::string Narrow(const std::u16string& text) { return std::string(text.begin(), text.end()); }

// The full path of an ASCII path, or "(none)" when the call fails.
std::string FullPath(const std::string& path) {
  std::u16string wide = Wide(path);
  DWORD units = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (units == 0) return "(none)";
  std::u16string full(units, u'\0');
  DWORD written = GetFullPathNameW(wide.c_str(), units, &full[0], nullptr);
  EXPECT_EQ(units - 1, written);
  full.resize(written);
  return Narrow(full);
}

// Changes the working folder for one test, to the descriptor given.
class WorkingFolder {
 public:
  explicit WorkingFolder(int fd) : m_saved(open(".", O_RDONLY | O_DIRECTORY)) { EXPECT_EQ(0, fchdir(fd)); }
  ~WorkingFolder() {
    EXPECT_EQ(0, fchdir(m_saved));
    close(m_saved);
  }

 private:
  int m_saved;
};

class FullPathTest : public ::testing::Test {
 protected:
  disc_contents::ScratchFolder m_scratch;
};

TEST_F(FullPathTest, JoinsTheWorkingFolderToARelativePathAndResolvesNothingElse) {
  int fd = open(m_scratch.Path().c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(fd, 0);
  WorkingFolder here(fd);
  close(fd);
  char* cwd = getcwd(nullptr, 0);
  std::string folder(cwd);
  free(cwd);
  const struct {
    std::string path;
    std::string full;
  } kRows[] = {
      {"data", folder + "/data"},              // a name in the working folder
      {"./a/../b\\", folder + "/./a/../b\\"},  // dots, and a backslash, which is a name's byte here
      {"/abs/olute", "/abs/olute"},            // already full: as it is
      {"", "(none)"},                          // nothing to name
  };
  for (const auto& row : kRows) EXPECT_EQ(row.full, FullPath(row.path)) << row.path;
}

TEST_F(FullPathTest, AsksForRoomWithItsNulAndNamesTheLastPart) {
  std::u16string path = u"/some/folder/name";
  WCHAR small[8];
  EXPECT_EQ(path.size() + 1, GetFullPathNameW(path.c_str(), 8, small, nullptr));
  WCHAR exact[18];
  WCHAR* part = nullptr;
  ASSERT_EQ(path.size(), GetFullPathNameW(path.c_str(), 18, exact, &part));
  EXPECT_EQ(path, std::u16string(exact));
  EXPECT_EQ(u"name", std::u16string(part));
  WCHAR folder[18];
  ASSERT_EQ(13u, GetFullPathNameW(u"/some/folder/", 18, folder, &part));
  EXPECT_EQ(nullptr, part);  // a folder's path names no last part
}

TEST_F(FullPathTest, WorkingFolderLongerThanTheSystemNamesAtOnce) {
  // 30 levels of 200-byte names: 6,000 bytes, beyond PATH_MAX. Each level stays open, so the tree can be
  // taken down again from its parents (a path that long is no path the system takes).
  std::string name(200, 'd');
  std::vector<int> levels = {open(m_scratch.Path().c_str(), O_RDONLY | O_DIRECTORY)};
  ASSERT_GE(levels.back(), 0);
  std::string below;
  for (int level = 0; level < 30; ++level) {
    ASSERT_EQ(0, mkdirat(levels.back(), name.c_str(), 0700));
    levels.push_back(openat(levels.back(), name.c_str(), O_RDONLY | O_DIRECTORY));
    ASSERT_GE(levels.back(), 0);
    below += "/" + name;
  }
  char* real = realpath(m_scratch.Path().c_str(), nullptr);
  std::string scratch(real);
  free(real);
  {
    WorkingFolder here(levels.back());
    EXPECT_EQ(scratch + below + "/file", FullPath("file"));
  }
  for (size_t level = levels.size() - 1; level > 0; --level) {
    close(levels[level]);
    EXPECT_EQ(0, unlinkat(levels[level - 1], name.c_str(), AT_REMOVEDIR));
  }
  close(levels[0]);
}

TEST_F(FullPathTest, WorkingFolderThatIsNoUtf8TextGivesNone) {
  // Its bytes would become U+FFFD and name another folder: the caller keeps the relative path instead.
  std::string latin1 = m_scratch.Path().string() + "/caf\xE9";
  ASSERT_EQ(0, mkdir(latin1.c_str(), 0700));
  int fd = open(latin1.c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(fd, 0);
  WorkingFolder here(fd);
  close(fd);
  EXPECT_EQ("(none)", FullPath("data"));
}

}  // namespace
}  // namespace posix_test
