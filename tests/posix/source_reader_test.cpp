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
using platform::posix::SourceEntry;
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

// A chain of links, looked up as the walk does: each link answers for what it leads to by its own owner
// (nobody), or, for a link with other names in nobody's folder, by that folder's owner; root's links leave
// the reader as it was. Run as root, with links that belong to nobody.
class LookUpEntryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "needs root, to make links of another user's and read as them";
    disc_contents::WriteFile(m_scratch / "root only" / "secret", "root's secret");
    fs::permissions(m_scratch / "root only", fs::perms::owner_all);
    disc_contents::WriteFile(m_scratch / "public" / "open.txt", "open");
    fs::create_directories(m_scratch / "nobody's");
    Chown(m_scratch / "nobody's");
  }

  static void Chown(const fs::path& path) { ASSERT_EQ(0, lchown(path.c_str(), kNobody, kNobody)); }

  /// A link at path to target, of nobody's when asked.
  static void Link(const std::string& target, const fs::path& path, bool nobodys) {
    fs::create_symlink(target, path);
    if (nobodys) Chown(path);
  }

  /// Looks name up in nobody's folder, read for root.
  SourceEntry LookUp(const std::string& name) {
    UniqueFd folder(open((m_scratch / "nobody's").c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    platform::posix::SourceFolderAt at;
    EXPECT_EQ(0, platform::posix::DescribeFolder(folder.Get(), "nobody's", &at));
    SourceEntry entry;
    platform::posix::LookUpEntry(at, name, SourceReader(), true, &entry);
    return entry;
  }

  static const uid_t kNobody = 65534;
  disc_contents::ScratchFolder m_scratch;
};

TEST_F(LookUpEntryTest, EachLinkAnswersByItsOwner) {
  const std::string root = m_scratch.Path().string();
  struct Case {
    std::string name;
    std::function<void(const fs::path& folder)> make;  // makes "entry" in nobody's folder
    std::string refused;                               // the start of the reason; empty when it is read
    std::string content;                               // what it leads to, when read
  } cases[] = {
      {"nobody's link to a file open to all",
       [&](const fs::path& f) { Link(root + "/public/open.txt", f / "entry", true); }, "", "open"},
      {"nobody's link to root's secret",
       [&](const fs::path& f) { Link(root + "/root only/secret", f / "entry", true); },
       "a symbolic link that belongs to nobody leads to what nobody could not read (" + root +
           "/root only/secret: Permission denied)",
       ""},
      // A link of root's on the way lends nobody none of root's rights.
      {"nobody's link to root's link to root's secret",
       [&](const fs::path& f) {
         Link(root + "/root only/secret", root + "/public/root's link", false);
         Link(root + "/public/root's link", f / "entry", true);
       },
       "a symbolic link that belongs to nobody leads to what nobody could not read", ""},
      // Root's link is followed as root reads it, up to nobody's link, which answers for the rest.
      {"root's link to nobody's link to root's secret",
       [&](const fs::path& f) {
         Link(root + "/root only/secret", f / "nobody's link", true);
         Link(root + "/nobody's/nobody's link", f / "entry", false);
       },
       "nobody could not read it (" + root + "/root only/secret: Permission denied): it lies at or below " +
           root + "/nobody's/nobody's link, a symbolic link that belongs to nobody",
       ""},
      // A link of root's with a second name that someone put in nobody's folder: nobody answers for it.
      {"root's link to root's secret, hard-linked into nobody's folder",
       [&](const fs::path& f) {
         Link(root + "/root only/secret", root + "/public/root's link", false);
         ASSERT_EQ(0, link((root + "/public/root's link").c_str(), (f / "entry").c_str()));
       },
       "a symbolic link that belongs to root and has other names, in a folder of nobody's, leads to what "
       "nobody "
       "could not read",
       ""},
      // ".." of "/" is "/": a climb goes no higher than the names say.
      {"root's link up past /",
       [&](const fs::path& f) { Link("/../../.." + root + "/public/open.txt", f / "entry", false); }, "",
       "open"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::path folder = m_scratch / "nobody's";
    c.make(folder);
    SourceEntry entry = LookUp("entry");
    EXPECT_EQ(0, entry.error);
    if (c.refused.empty()) {
      EXPECT_EQ("", entry.refused);
      ASSERT_TRUE(entry.fd.Valid());
      std::string why;
      UniqueFd opened(OpenFoundFile(entry.fd.Get(), entry.look.found, entry.reader, &why));
      EXPECT_EQ(c.content, ReadAll(opened.Get())) << why;
    } else {
      EXPECT_EQ(0u, entry.refused.rfind(c.refused, 0)) << entry.refused;
    }
    fs::remove(folder / "entry");
    fs::remove(folder / "nobody's link");
    fs::remove(m_scratch / "public" / "root's link");
  }
}

// Links that lead back to themselves end, as the system's own look-up does, after 40 links.
TEST_F(LookUpEntryTest, ALoopOfLinksEnds) {
  Link("b", m_scratch / "nobody's" / "a", true);
  Link("a", m_scratch / "nobody's" / "b", true);
  EXPECT_EQ(ELOOP, LookUp("a").error);
}

}  // namespace
