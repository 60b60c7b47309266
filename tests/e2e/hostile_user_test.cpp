// Another local user against a run of root's: what they plant where root's run opens, creates or reads a
// path (the image path and its folders, the old lock folders), a lock they hold themselves, and races on one
// image. Each case: root's exact lines and exit code, no file outside the image touched, the image complete
// or empty, and the recorder free for the next write.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <sstream>

#include "tests/e2e/e2e_fixture.h"

namespace e2e {
namespace {

using disc_contents::ReadFile;
using disc_contents::WriteFile;

const char kRefusedErase[] =
    "-erasing the disk\r\nFatal Error: The media is not compatible or of unknown physical format";
const char kRefusedSetting[] =
    "Fatal Error: Could not init the DVD/CD Burning subsystem: Could not init IDiscMaster2 - Error: "
    "-2147024809\r\n";
std::string LockedBy(const std::string& owner) {
  return "Fatal Error: " + owner + " has a lock on the drive\r\n" + kWriteFailed;
}

class HostileUserTest : public BinaryTest {
 protected:
  void SetUp() override {
    if (!IsRoot()) GTEST_SKIP() << "needs root to run as root against the user nobody";
    // A folder like /tmp: everyone may add entries, only their owner may remove them.
    fs::create_directories(Scratch("shared"));
    fs::permissions(Scratch("shared"), fs::perms::all | fs::perms::sticky_bit);
    // A file only root may read, and one of root's that everybody may write (a shared log, say).
    WriteFile(Scratch("root only") / "secret", "root's secret\n");
    fs::permissions(Scratch("root only"), fs::perms::owner_all);
    WriteFile(Scratch("open file"), "root's open file\n");
    fs::permissions(Scratch("open file"), fs::perms::owner_read | fs::perms::owner_write |
                                              fs::perms::group_read | fs::perms::group_write |
                                              fs::perms::others_read | fs::perms::others_write);
    WriteFile(Scratch("source") / "a.txt", "root's data");
    m_image = Scratch("shared") / "cd.iso";
  }

  /// Runs script as the user nobody, with the test's variables ($SHARED, $SCRATCH, $IMAGE, $M) and env.
  platform::ProcessResult AsNobodyShell(const std::string& script, std::vector<std::string> env = {}) {
    env.push_back("NOBODY=" + script);
    env.push_back("SHARED=" + Scratch("shared").string());
    env.push_back("SRC=" + Scratch("nobody's source").string());
    env.push_back("NHOME=" + Scratch("nobody's home").string());
    return Shell("/usr/bin/setpriv --reuid=65534 --regid=65534 --clear-groups /bin/sh -c \"$NOBODY\"", env);
  }

  /// Runs morvadyn as root with a time limit: a target that blocks would otherwise hang the test.
  platform::ProcessResult RunRoot(const std::vector<std::string>& args, int seconds = 60) {
    std::vector<std::string> all{"/usr/bin/timeout",      "-k",         "2",
                                 std::to_string(seconds), BinaryPath(), "/noheader"};
    all.insert(all.end(), args.begin(), args.end());
    return disc_contents::Run(all, {Setting()});
  }

  /// Every file root owns, as it was.
  void ExpectRootsFilesUntouched() {
    EXPECT_EQ("root's secret\n", ReadFile(Scratch("root only") / "secret"));
    EXPECT_EQ("root's open file\n", ReadFile(Scratch("open file")));
    EXPECT_EQ((std::vector<std::string>{"secret"}), Names(Scratch("root only")));
  }

  static std::vector<std::string> Names(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  /// The recorder takes root's next write once what was planted is gone.
  void ExpectNextWriteWorks() {
    std::error_code ignored;
    fs::remove_all(m_image, ignored);
    platform::ProcessResult write = RunRoot({"/write", Scratch("source").string(), "V:"});
    EXPECT_EQ(kCompleteWrite, write.out);
    EXPECT_EQ(0, write.exitCode);
    fs::remove(m_image, ignored);
  }
};

TEST_F(HostileUserTest, WhatIsPlantedAtTheImagePathIsRefusedAndNothingElseIsTouched) {
  struct Case {
    std::string name;
    std::string plant;   // nobody's shell lines
    std::string reason;  // what root's standard error says
  } cases[] = {
      {"a link to a file only root may read", "ln -s \"$SCRATCH/root only/secret\" \"$IMAGE\"",
       "is a symbolic link"},
      // Root must not create the file the link leads to.
      {"a link that leads nowhere yet", "ln -s \"$SCRATCH/root only/new\" \"$IMAGE\"", "is a symbolic link"},
      // Hard links to a file nobody may read and write are allowed even where links are protected.
      {"a hard link to a file of root's", "ln \"$SCRATCH/open file\" \"$IMAGE\"", "has other names"},
      // Opened for blocking I/O, a fifo would hang root's run.
      {"a fifo", "mkfifo \"$IMAGE\"", "is a fifo"},
      {"a folder", "mkdir \"$IMAGE\"", "is a folder"},
      // root's disc would go into a file its planter can read and change.
      {"an empty file of nobody's", ": > \"$IMAGE\"", "belongs to another user"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(0, AsNobodyShell(c.plant).exitCode);
    platform::ProcessResult erase = RunRoot({"/erase", "V:"});
    EXPECT_EQ(kRefusedErase, erase.out);
    EXPECT_EQ(1, erase.exitCode);
    EXPECT_NE(std::string::npos, erase.err.find(c.reason)) << erase.err;
    platform::ProcessResult write = RunRoot({"/write", Scratch("source").string(), "V:"});
    EXPECT_EQ(kWriteFailed, write.out);
    EXPECT_EQ(1, write.exitCode);
    EXPECT_NE(std::string::npos, write.err.find(c.reason)) << write.err;
    ExpectRootsFilesUntouched();
    ExpectNextWriteWorks();
  }
}

TEST_F(HostileUserTest, FilesPlantedWhereLocksOnceWereBlockNothing) {
  // The lock files of earlier versions, under /run/lock and /tmp, named for the image path.
  std::vector<fs::path> planted;
  uint64_t hash = 14695981039346656037ull;  // FNV-1a
  for (unsigned char c : m_image.string()) hash = (hash ^ c) * 1099511628211ull;
  char name[64];
  snprintf(name, sizeof name, "morvadyn-%016llx.lock", static_cast<unsigned long long>(hash));
  for (const char* folder : {"/run/lock", "/tmp"}) planted.push_back(fs::path(folder) / name);
  ASSERT_EQ(
      0, AsNobodyShell("mkfifo '" + planted[0].string() + "' && echo nobody > '" + planted[1].string() + "'")
             .exitCode);
  ExpectNextWriteWorks();
  EXPECT_TRUE(fs::is_fifo(planted[0]));
  EXPECT_EQ("nobody\n", ReadFile(planted[1]));
  for (const fs::path& path : planted) fs::remove(path);
}

// The folders on the way to an image: a link or folder that another user could have put there or could
// change is never gone through. The setting that needs one is refused for every command, with the reason,
// and nothing behind it is created or changed.
TEST_F(HostileUserTest, WhatIsPlantedInAFolderOfTheImagePathIsRefused) {
  // Root's folders that others may write to without the sticky bit: all of them, or its group (nobody's).
  fs::create_directories(Scratch("open"));
  fs::permissions(Scratch("open"), fs::perms::all);
  fs::create_directories(Scratch("group"));
  disc_contents::Run({"/bin/chown", "0:65534", Scratch("group").string()});
  disc_contents::Run({"/bin/chmod", "2775", Scratch("group").string()});
  struct Case {
    std::string name;
    std::string plant;  // nobody's shell lines
    fs::path image;     // root's image path, through what was planted
    std::string reason;
  } cases[] = {
      // The path would lead into root's private folder, to a file of root's that /erase empties.
      {"a link of nobody's in a sticky shared folder", "ln -s \"$SCRATCH/root only\" \"$SHARED/discs\"",
       Scratch("shared") / "discs" / "secret", "is a symbolic link that belongs to nobody"},
      // Root's disc would go into a folder whose owner can rename it and put anything in its place.
      {"a folder of nobody's in a sticky shared folder", "mkdir \"$SHARED/discs\"",
       Scratch("shared") / "discs" / "disc.iso", "belongs to nobody"},
      {"a link in a folder open to all without the sticky bit",
       "ln -s \"$SCRATCH/root only\" \"$SCRATCH/open/discs\"", Scratch("open") / "discs" / "secret",
       "can be written by others (mode 0777) and is not sticky"},
      {"a link in a folder its group may write to", "ln -s \"$SCRATCH/root only\" \"$SCRATCH/group/discs\"",
       Scratch("group") / "discs" / "secret", "can be written by others (mode 2775) and is not sticky"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(0, AsNobodyShell(c.plant).exitCode);
    m_image = c.image;
    for (const std::vector<std::string>& command :
         {std::vector<std::string>{"/erase", "V:"}, {"/write", Scratch("source").string(), "V:"}}) {
      platform::ProcessResult run = RunRoot(command);
      EXPECT_EQ(kRefusedSetting, run.out) << command[0];
      EXPECT_EQ(1, run.exitCode);
      EXPECT_NE(std::string::npos, run.err.find(c.reason)) << run.err;
    }
    ExpectRootsFilesUntouched();
    // Nor is anything made in a folder of nobody's.
    fs::path planted = c.image.parent_path();
    if (fs::is_directory(fs::symlink_status(planted))) {
      EXPECT_EQ(std::vector<std::string>{}, Names(planted));
    }
    for (const char* folder : {"shared", "open", "group"}) fs::remove_all(Scratch(folder) / "discs");
  }
  // Links root made, in a folder others write to (but sticky) and in the system's folders, are followed.
  fs::create_directories(Scratch("mine"));
  fs::create_directory_symlink(Scratch("mine"), Scratch("shared") / "root's link");
  platform::ProcessResult run = disc_contents::Run({"/bin/mktemp", "-d", "/var/run/morvadyn-test-XXXXXX"});
  fs::path runFolder = run.out.substr(0, run.out.find('\n'));
  for (const fs::path& image : {Scratch("shared") / "root's link" / "disc.iso", runFolder / "disc.iso"}) {
    m_image = image;
    EXPECT_EQ(kCompleteWrite, RunRoot({"/write", Scratch("source").string(), "V:"}).out) << image;
  }
  EXPECT_TRUE(fs::exists(Scratch("mine") / "disc.iso"));
  fs::remove_all(runFolder);
}

// In a folder others may write to without the sticky bit, another user can rename root's image away while
// it is written and put a file of their own in its place: root would report a disc that is not there.
TEST_F(HostileUserTest, ImagesInAFolderOthersCanWriteToWithoutTheStickyBitAreRefused) {
  struct Case {
    std::string mode;
    std::string owner;
  } cases[] = {{"0777", "0:0"}, {"2775", "0:65534"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    fs::path folder = Scratch("open " + c.mode);
    fs::create_directories(folder);
    disc_contents::Run({"/bin/chown", c.owner, folder.string()});
    disc_contents::Run({"/bin/chmod", c.mode, folder.string()});
    m_image = folder / "cd.iso";
    WriteFile(m_image, "");
    platform::ProcessResult write = RunRoot({"/write", Scratch("source").string(), "V:"});
    EXPECT_EQ(kWriteFailed, write.out);
    EXPECT_EQ(1, write.exitCode);
    EXPECT_NE(std::string::npos, write.err.find("(mode " + c.mode + ") without the sticky bit")) << write.err;
    platform::ProcessResult erase = RunRoot({"/erase", "V:"});
    EXPECT_EQ(kRefusedErase, erase.out);
    EXPECT_EQ(1, erase.exitCode);
    EXPECT_EQ((std::vector<std::string>{"cd.iso"}), Names(folder));
    EXPECT_EQ(0u, fs::file_size(m_image));
  }
}

// A link another user puts in a shared folder under /dev (such as /dev/shm), to a device node: the recorder
// it names stays an image file, whose path is never followed, and is not taken for a drive to blank.
TEST_F(HostileUserTest, ALinkAnotherUserPutsUnderDevIsNoDrive) {
  fs::path node = Scratch("block device");
  if (disc_contents::Run({"/usr/bin/mknod", node.string(), "b", "7", "250"}).exitCode != 0)
    GTEST_SKIP() << "cannot make a device node here";
  platform::ProcessResult made = disc_contents::Run({"/bin/mktemp", "-u", "/dev/shm/morvadyn-test-XXXXXX"});
  fs::path link = made.out.substr(0, made.out.find('\n'));
  ASSERT_EQ(0, AsNobodyShell("ln -s \"$NODE\" \"$LINK\"", {"NODE=" + node.string(), "LINK=" + link.string()})
                   .exitCode);
  m_image = link;
  platform::ProcessResult erase = RunRoot({"/erase", "V:"});
  fs::remove(link);
  EXPECT_EQ(kRefusedErase, erase.out);
  EXPECT_NE(std::string::npos, erase.err.find(link.string() + ": is a symbolic link, not an image file"))
      << erase.err;
}

// Anyone who may read a file can flock it; root's write takes a lock only a writer can take.
TEST_F(HostileUserTest, AReadersFlockDoesNotBlockAWrite) {
  m_image = Scratch("mine") / "disc.iso";
  fs::create_directories(Scratch("mine"));
  WriteFile(m_image, "");  // 0644: nobody may read it
  platform::ProcessResult write = Shell(
      "/usr/bin/setpriv --reuid=65534 --regid=65534 --clear-groups /usr/bin/flock -o \"$IMAGE\" -c "
      "'touch \"$SCRATCH/shared/ready\"; sleep 60' >/dev/null 2>&1 & holder=$!\n"
      "i=0; while [ ! -e \"$SCRATCH/shared/ready\" ] && [ $i -lt 3000 ]; do sleep 0.01; i=$((i+1)); done\n"
      "\"$M\" /noheader /write \"$SCRATCH/source\" V:; echo $?; kill $holder");
  EXPECT_EQ(std::string(kCompleteWrite) + "0\n", write.out);
}

// An image root's run makes is root's alone: another user can neither read it nor lock it.
TEST_F(HostileUserTest, ImagesRootMakesAreClosedToOthers) {
  m_image = Scratch("mine") / "disc.iso";
  fs::create_directories(Scratch("mine"));
  ASSERT_EQ(kCompleteWrite, RunRoot({"/write", Scratch("source").string(), "V:"}).out);
  EXPECT_EQ(fs::perms::owner_read | fs::perms::owner_write,
            fs::status(m_image).permissions() & fs::perms::mask);
  platform::ProcessResult read = AsNobodyShell("/usr/bin/flock -n -s \"$IMAGE\" true");
  EXPECT_NE(0, read.exitCode);
}

// A reader of a file that others may read (one made before, or by hand) can still take a read lock, which
// stands in a writer's way: root's run names the holder in printable text, says on standard error who
// holds what, and writes once the holder is gone.
TEST_F(HostileUserTest, AReadLockAnotherUserHoldsIsNamedAndDiesWithItsHolder) {
  m_image = Scratch("mine") / "disc.iso";
  fs::create_directories(Scratch("mine"));
  WriteFile(m_image, "");  // 0644: nobody may read it
  // perl takes a POSIX read lock and shows the name it is given; python an open-file-description one.
  const std::string posixLock =
      "/usr/bin/perl -MFcntl -e '$0 = $ENV{NAME}; open(my $f, \"<\", $ENV{IMAGE}) or die; "
      "my $l = pack(\"s s x4 q q i x4\", F_RDLCK, 0, 0, 0, 0); fcntl($f, F_SETLK, $l) or die; "
      "open(my $r, \">\", \"$ENV{SHARED}/ready\"); close $r; sleep 60'";
  const std::string ofdLock =
      "/usr/bin/python3 -c 'import fcntl, os, struct, time; f = os.open(os.environ[\"IMAGE\"], os.O_RDONLY); "
      "fcntl.fcntl(f, 37, struct.pack(\"hhqqi4x\", fcntl.F_RDLCK, 0, 0, 0, 0)); "
      "open(os.environ[\"SHARED\"] + \"/ready\", \"w\").close(); time.sleep(60)'";
  struct Case {
    std::string holder;  // nobody's shell command that takes the lock
    std::string name;    // the name it takes
    std::string owner;   // as root's run prints it: the system keeps 15 bytes of a name
  } cases[] = {
      {posixLock, "reader", "reader"},
      // A name that would print a line of its own and clear the screen.
      {posixLock, "x\r\nBurn Complete!", "x??Burn Complet"},
      {posixLock, "\x1b[2J\x1b[Hgone", "?[2J?[Hgone"},
      {ofdLock, "", "python3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.owner);
    platform::ProcessResult held = AsNobodyShell(
        c.holder +
            " >/dev/null 2>&1 &\n"
            "i=0; while [ ! -e \"$SHARED/ready\" ] && [ $i -lt 3000 ]; do sleep 0.01; i=$((i+1)); done\n"
            "echo $!",
        {"NAME=" + c.name});
    std::string pid = held.out.substr(0, held.out.find('\n'));
    platform::ProcessResult write = RunRoot({"/write", Scratch("source").string(), "V:"});
    EXPECT_EQ(LockedBy(c.owner), write.out);
    EXPECT_EQ(1, write.exitCode);
    EXPECT_NE(std::string::npos, write.err.find(m_image.string() + ": process " + pid + " (" + c.owner +
                                                ") of user nobody holds a read lock on it"))
        << write.err;
    EXPECT_EQ(0u, fs::file_size(m_image));
    disc_contents::Run(
        {"/bin/sh", "-c",
         "kill -KILL " + pid + "; while kill -0 " + pid + " 2>/dev/null; do sleep 0.01; done"});
    fs::remove(Scratch("shared") / "ready");
    platform::ProcessResult next = RunRoot({"/write", Scratch("source").string(), "V:"});
    EXPECT_EQ(kCompleteWrite, next.out);
    fs::resize_file(m_image, 0);
  }
}

// Root writes a folder of another user's, who put links in it: each is followed only to what its owner
// could have read (root's files open to all, the owner's own), never to what only root may read, which
// would go onto root's disc for anyone who reads the disc.
TEST_F(HostileUserTest, ALinkInTheSourceLeadsOnlyToWhatItsOwnerCouldRead) {
  fs::path source = Scratch("nobody's source");
  WriteFile(source / "a.txt", "nobody's a");
  WriteFile(Scratch("public") / "open.txt", "open to all\n");
  WriteFile(Scratch("public") / "closed.txt", "root's closed file\n");
  fs::permissions(Scratch("public") / "closed.txt", fs::perms::owner_read | fs::perms::owner_write);
  disc_contents::Run({"/bin/chown", "-R", "65534:65534", source.string()});
  ASSERT_EQ(
      0, AsNobodyShell("echo nobody\\'s own > \"$SHARED/own.txt\"; chmod 600 \"$SHARED/own.txt\"").exitCode);
  struct Case {
    std::string target;  // where nobody's link "link" leads
    std::string reason;  // what root's standard error says; empty when the write takes the link
  } cases[] = {
      {"$SCRATCH/root only/secret",
       "link: a symbolic link that belongs to nobody leads to what nobody could not read (" +
           Scratch("root only").string() + "/secret: Permission denied): it is not followed"},
      {"$SCRATCH/public/closed.txt",
       "link: a symbolic link that belongs to nobody leads to what nobody could not read (" +
           Scratch("public").string() + "/closed.txt: Permission denied): it is not followed"},
      {"$SCRATCH/public",
       "link/closed.txt: nobody could not read it (Permission denied): it lies at or below " +
           Scratch("nobody's source").string() + "/link, a symbolic link that belongs to nobody"},
      {"$SCRATCH/public/open.txt", ""},
      {"$SHARED/own.txt", ""},  // nobody's own file, open to nobody alone
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    ASSERT_EQ(0, AsNobodyShell("ln -sfn \"" + c.target + "\" \"$SCRATCH/nobody's source/link\"").exitCode);
    platform::ProcessResult write = RunRoot({"/write", source.string(), "V:"});
    if (c.reason.empty()) {
      EXPECT_EQ(kCompleteWrite, write.out);
      fs::path readBack = Scratch("read back");
      fs::remove_all(readBack);
      ASSERT_TRUE(disc_contents::ExtractWithOsirrox(m_image, readBack));
      EXPECT_EQ(ReadFile(source / "link"), ReadFile(readBack / "link"));
      EXPECT_EQ("nobody's a", ReadFile(readBack / "a.txt"));
    } else {
      EXPECT_EQ(std::string(kImageLines) + "Fatal Error: Directory read access denied\r\n" + kWriteFailed,
                write.out);
      EXPECT_NE(std::string::npos, write.err.find(source.string() + "/" + c.reason)) << write.err;
      EXPECT_FALSE(fs::exists(m_image));
    }
    fs::remove(m_image);
  }
  ExpectRootsFilesUntouched();
}

// The name of what another user planted reaches root's terminal in the reason for a refusal: it shows as
// text only, on the one line of its reason, and drives the terminal in no way (no escape sequence, no
// title, no bell, no line that looks like one of the program's own).
TEST_F(HostileUserTest, ANameAnotherUserChoseIsShownAsTextOnly) {
  fs::path source = Scratch("nobody's source");
  WriteFile(source / "a.txt", "nobody's a");
  disc_contents::Run({"/bin/chown", "-R", "65534:65534", source.string()});
  ASSERT_EQ(0, AsNobodyShell("ln -s \"$SCRATCH/root only/secret\" \"$SCRATCH/nobody's source/$(printf "
                             "'\\033]0;owned\\007\\033[2J\\r\\nmorvadyn: Burn Complete!')\"")
                   .exitCode);
  platform::ProcessResult write = RunRoot({"/write", source.string(), "V:"});
  EXPECT_EQ(std::string(kImageLines) + "Fatal Error: Directory read access denied\r\n" + kWriteFailed,
            write.out);
  EXPECT_NE(std::string::npos,
            write.err.find(source.string() +
                           "/\\x1b]0;owned\\x07\\x1b[2J\\x0d\\x0amorvadyn: Burn Complete!: a symbolic link "
                           "that belongs to nobody leads to what nobody could not read"))
      << write.err;
  for (char c : write.err) EXPECT_TRUE(c == '\n' || static_cast<unsigned char>(c) >= 0x20) << int(c);
  std::istringstream lines(write.err);
  for (std::string line; std::getline(lines, line);) EXPECT_EQ(0u, line.rfind("morvadyn: /", 0)) << line;
  EXPECT_FALSE(fs::exists(m_image));
  ExpectRootsFilesUntouched();
}

// A setting kept by a sudo rule may name any file as an image: /erase empties only a file that is empty or
// holds a disc image (ISO 9660's volume descriptor at 32 KiB, UDF's anchor at sector 256), and leaves
// anything else as it is, with the reason.
TEST_F(HostileUserTest, EraseEmptiesOnlyAFileThatHoldsADiscImage) {
  m_image = Scratch("mine") / "disc.iso";
  fs::create_directories(Scratch("mine"));
  auto udf = [this] {
    fs::resize_file(m_image, 4 << 20);
    return disc_contents::Run({"/usr/sbin/mkudffs", "--blocksize=2048", m_image.string()}).exitCode == 0;
  };
  struct Case {
    std::string name;
    std::function<bool()> make;  // false where it cannot be made here
    bool erased;
  } cases[] = {
      {"an empty file", [] { return true; }, true},
      {"an ISO 9660 image",
       [this] {
         return RunRoot({"/write", Scratch("source").string(), "V:"}).exitCode == 0;
       },
       true},
      {"a UDF image", udf, true},
      {"a file of zeros",
       [this] {
         fs::resize_file(m_image, 1 << 20);
         return true;
       },
       false},
      {"CD001 where no descriptor lies",
       [this] {
         WriteFile(m_image,
                   "\x01"
                   "CD001 is what this file starts with");
         return true;
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(m_image, "");
    if (!c.make()) {
      std::printf("skipped: %s cannot be made here\n", c.name.c_str());
      continue;
    }
    uintmax_t size = fs::file_size(m_image);
    platform::ProcessResult erase = RunRoot({"/erase", "V:"});
    EXPECT_EQ(c.erased ? "-erasing the disk\r\n-erase complete\r\n" : kRefusedErase, erase.out);
    EXPECT_EQ(c.erased ? 0 : 1, erase.exitCode);
    EXPECT_EQ(c.erased ? 0u : size, fs::file_size(m_image));
    if (!c.erased) {
      EXPECT_NE(std::string::npos, erase.err.find(m_image.string() + ": it holds no disc image"))
          << erase.err;
    }
  }
}

// Writers of one image under every name it has, by root and by another user, meet one lock: one writes
// its disc, the other is told the recorder is taken (or, when it comes later, that the disc holds data).
// The image is root's, in root's folder, made writable for all by hand: root's runs make theirs 0600.
TEST_F(HostileUserTest, WritersOfOneImageUnderAnyNameMeetOneLock) {
  fs::create_directories(Scratch("both"));
  for (const char* name : {"one", "two"}) {
    WriteFile(Scratch(name) / (std::string(name) + ".txt"), name);
    WriteFile(Scratch(name) / "padding.bin", "");
    fs::resize_file(Scratch(name) / "padding.bin", 128ull << 20);  // sparse: long enough to overlap
  }
  fs::path image = Scratch("both") / "disc.iso";
  fs::path link = Scratch("both") / "hard link.iso";
  // The second writer names the image by a hard link, through a folder link and in other letter case.
  fs::create_directory_symlink(Scratch("both"), Scratch("folder link"));
  m_extraRecorders = ";A:=" + image.string() + ";B:=" + link.string() +
                     ";C:=" + (Scratch("folder link") / "disc.iso").string();
  struct Case {
    std::string second;  // the drive name of the second writer
    bool asNobody;
  } cases[] = {{"A:", true}, {"B:", false}, {"C:", true}, {"b:\\", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.second);
    WriteFile(image, "");
    fs::permissions(image, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                               fs::perms::group_write | fs::perms::others_read | fs::perms::others_write);
    fs::create_hard_link(image, link);
    std::string second =
        c.asNobody ? "/usr/bin/setpriv --reuid=65534 --regid=65534 --clear-groups \"$M\"" : "\"$M\"";
    std::string winner = RaceTwoWriters("A:", c.second, second);
    ASSERT_NE("", winner);
    std::string loser = winner == "one" ? "two" : "one";
    EXPECT_EQ(kCompleteWrite, ReadFile(Scratch("out " + winner)));
    // Another user's process may not be looked into: its name is not known to nobody.
    std::string holder = c.asNobody && loser == "two" ? "" : "morvadyn";
    std::string lost = ReadFile(Scratch("out " + loser));
    EXPECT_TRUE(lost == LockedBy(holder) ||
                lost == std::string(kImageLines) + "-Burning media...\r\n" + kWriteFailed)
        << lost;
    fs::path readBack = Scratch("read back " + c.second.substr(0, 1));
    ASSERT_TRUE(disc_contents::ExtractWithOsirrox(image, readBack));
    EXPECT_EQ(std::vector<std::string>(), disc_contents::CompareTrees(Scratch(winner), readBack));
    fs::remove(image);
    fs::remove(link);
  }
}

TEST_F(HostileUserTest, RecorderNamesThatMeetIgnoringLetterCaseAreRefused) {
  m_extraRecorders =
      ";L:=" + (Scratch("shared") / "b.iso").string() + ";U:=" + (Scratch("shared") / "B.iso").string();
  for (const std::string& drive : {std::string("L:"), (Scratch("shared") / "b.iso").string()}) {
    platform::ProcessResult write = RunRoot({"/write", Scratch("source").string(), drive});
    EXPECT_EQ(
        "Fatal Error: Could not init the DVD/CD Burning subsystem: Could not init IDiscMaster2 - Error: "
        "-2147024809\r\n",
        write.out);
    EXPECT_EQ(1, write.exitCode);
    EXPECT_NE(std::string::npos, write.err.find("ambiguous")) << write.err;
  }
  EXPECT_EQ(std::vector<std::string>{}, Names(Scratch("shared")));
}

// A binary under another name holds the recorder under the same client name as the program.
TEST_F(HostileUserTest, TheHolderIsShownByItsClientNameWhateverItsBinaryIsCalled) {
  m_image = Scratch("mine") / "disc.iso";
  fs::create_directories(Scratch("mine"));
  WriteFile(Scratch("big") / "big.bin", "");
  fs::resize_file(Scratch("big") / "big.bin", 512ull * 1024 * 1024);
  fs::copy_file(BinaryPath(), Scratch("another-burner"));
  platform::ProcessResult result = Shell(
      "\"$SCRATCH/another-burner\" /noheader /write \"$SCRATCH/big\" V: > /dev/null & pid=$!\n" +
      std::string(kUntilWriting) +
      "kill -STOP $pid; \"$M\" /noheader /write \"$SCRATCH/source\" V:; echo $?; kill -CONT $pid; wait $pid");
  EXPECT_EQ(LockedBy("morvadyn") + "1\n", result.out);
}

// Four thousand recorders, each named by its absolute path, within what one environment entry may hold
// (128 KiB): the images lie in a folder with a short path.
TEST_F(HostileUserTest, FourThousandRecordersAreFoundAtOnce) {
  platform::ProcessResult made = disc_contents::Run({"/bin/mktemp", "-d", "/tmp/mXXXXXX"});
  fs::path folder = made.out.substr(0, made.out.find('\n'));
  std::string many;
  for (int i = 0; i < 4000; ++i)
    many += "D" + std::to_string(i) + ":=" + (folder / ("d" + std::to_string(i))).string() + ";";
  platform::ProcessResult write =
      Shell("MORVADYN_RECORDERS=\"$MANY\" \"$M\" /noheader /write \"$SCRATCH/source\" D3999:; echo $?",
            {"MANY=" + many});
  EXPECT_EQ(std::string(kCompleteWrite) + "0\n", write.out);
  EXPECT_EQ((std::vector<std::string>{"d3999"}), Names(folder));
  fs::remove_all(folder);
}

// A relative path would be looked up from the folder each command runs in: a script's, cron's, another
// user's. The setting is refused, and nothing is made in the working folder.
TEST_F(HostileUserTest, ARelativeRecorderPathIsRefused) {
  fs::create_directories(Scratch("mine"));
  for (const char* entry : {"V:=disc.iso", "V:=./disc.iso", "V:=stdio:disc.img"}) {
    platform::ProcessResult write = Shell(
        "cd \"$SCRATCH/mine\" && MORVADYN_RECORDERS=\"$ENTRY\" \"$M\" /noheader /write \"$SCRATCH/source\" "
        "V:",
        {std::string("ENTRY=") + entry});
    EXPECT_EQ(kRefusedSetting, write.out) << entry;
    EXPECT_EQ(1, write.exitCode);
    EXPECT_NE(std::string::npos, write.err.find("is not an absolute path")) << write.err;
  }
  EXPECT_EQ(std::vector<std::string>{}, Names(Scratch("mine")));
}

// A FUSE server that answers the system's first request and then none: every later request waits for good,
// and no signal ends the wait of the process that made it, until the server ends (after the seconds given;
// its file system then fails every call). Run as root, it mounts the file system for the user given, whose
// mount it then is (allow_other), and serves it as that user.
const char kSilentFuseServer[] = R"(import ctypes, os, signal, struct, sys
mount_point, user, ready, seconds = sys.argv[1], int(sys.argv[2]), sys.argv[3], int(sys.argv[4])
libc = ctypes.CDLL(None, use_errno=True)
fuse = os.open("/dev/fuse", os.O_RDWR)
options = "fd=%d,rootmode=40000,user_id=%d,group_id=%d,allow_other" % (fuse, user, user)
if libc.mount(b"silent", mount_point.encode(), b"fuse.silent", 0, options.encode()) != 0:
    sys.exit("mount: " + os.strerror(ctypes.get_errno()))
signal.alarm(seconds)
request = os.read(fuse, 1 << 20)
unique = struct.unpack_from("<IIQ", request)[2]
init = struct.pack("<IIIIHHIIHHII", 7, 31, 0, 0, 0, 0, 4096, 1, 0, 0, 0, 0) + bytes(24)
os.write(fuse, struct.pack("<IiQ", 16 + len(init), 0, unique) + init)
if user:
    os.setgid(user)
    os.setuid(user)
open(ready, "w").close()
while True:
    os.read(fuse, 1 << 20)
)";

// Run by nobody under unshare -Urm: a mount namespace of their own whose root is a tmpfs with no parent (the
// old root detached), holding a bind mount of the folder given, as "shared"; then it sleeps.
const char kOwnNamespace[] = R"(import ctypes, os, sys, time
libc = ctypes.CDLL(None, use_errno=True)
def check(result, what):
    if result != 0:
        sys.exit(what + ": " + os.strerror(ctypes.get_errno()))
ready = os.open(os.path.dirname(sys.argv[2]), os.O_RDONLY)
check(libc.mount(b"none", b"/mnt", b"tmpfs", 0, None), "tmpfs")
os.mkdir("/mnt/old")
os.mkdir("/mnt/shared")
check(libc.mount(sys.argv[1].encode(), b"/mnt/shared", None, 4096, None), "bind")
check(libc.syscall(155, b"/mnt", b"/mnt/old"), "pivot_root")
os.chdir("/")
check(libc.umount2(b"/old", 2), "umount")
os.close(os.open(os.path.basename(sys.argv[2]), os.O_CREAT | os.O_WRONLY, dir_fd=ready))
time.sleep(60)
)";

// Watches the file a path leads to for an open (inotify), from when it writes the file "watching" until it
// sees one (then it writes "opened") or 60 seconds pass.
const char kOpenWitness[] = R"(import ctypes, os, select, sys
libc = ctypes.CDLL(None, use_errno=True)
watch = libc.inotify_init()
if libc.inotify_add_watch(watch, sys.argv[1].encode(), 0x20) < 0:
    sys.exit("inotify: " + os.strerror(ctypes.get_errno()))
open(sys.argv[2], "w").close()
if select.select([watch], [], [], 60)[0]:
    open(sys.argv[3], "w").close()
)";

/// Shell lines that wait for the file $1 names to appear, for at most about 30 seconds.
std::string UntilExists(const std::string& path) {
  return "i=0; while [ ! -e \"" + path + "\" ] && [ $i -lt 3000 ]; do sleep 0.01; i=$((i + 1)); done\n";
}

/// What a write stopped and let go on after a swap prints, and its exit code (SwapDuringTheWrite).
const std::string kSwapFailed =
    std::string(kImageLines) + "-Burning media...\r\n" + kWriteFailed + "exit 1\n";

/// Gives path an ACL entry that shuts the user nobody out of it, whatever its mode lets others do.
bool ShutOutNobody(const fs::path& path) {
  return disc_contents::Run({"/usr/bin/setfacl", "-m", "u:nobody:---", path.string()}).exitCode == 0;
}

/// What root's run prints when a part of the source is refused.
const std::string kSourceRefused =
    std::string(kImageLines) + "Fatal Error: Directory read access denied\r\n" + kWriteFailed;

// The ways into root's runs that another user found past the checks above, each a row: what the user plants
// (and root's part of the scene), root's run, and what it must say. Where the rule is "only what the link's
// owner could read", the system decides what that is, not a reading of mode bits: ACLs, hard links, other
// mount namespaces and the ptrace check on /proc/PID/root all count. A run is never held up by another
// user's file system, and never opens a device or fifo for them.
class WayInTest : public HostileUserTest {
 protected:
  void SetUp() override {
    HostileUserTest::SetUp();
    if (IsSkipped()) return;
    WriteFile(Scratch("public") / "open.txt", "open to all\n");
    WriteFile(Scratch("public") / "closed.txt", "root's closed file\n");
    fs::permissions(Scratch("public") / "closed.txt", fs::perms::owner_read | fs::perms::owner_write);
  }
  void TearDown() override { Undo(); }

  /// nobody's source folder and home folder, each holding only what nobody put there so far.
  void FreshFolders() {
    for (const char* name : {"nobody's source", "nobody's home"}) {
      fs::remove_all(Scratch(name));
      fs::create_directories(Scratch(name));
    }
    WriteFile(Scratch("nobody's source") / "a.txt", "nobody's a");
    disc_contents::Run({"/bin/chown", "-R", "65534:65534", Scratch("nobody's source").string(),
                        Scratch("nobody's home").string()});
  }

  /// Runs what was left to undo, last first.
  void Undo() {
    while (!m_undo.empty()) {
      m_undo.back()();
      m_undo.pop_back();
    }
  }

  /// Sets a sysctl for the row, and its value back afterwards.
  bool SetSysctl(const std::string& name, const std::string& value) {
    platform::ProcessResult old = disc_contents::Run({"/usr/sbin/sysctl", "-n", name});
    if (old.exitCode != 0) return false;
    std::string before = old.out.substr(0, old.out.find('\n'));
    m_undo.push_back([name, before] { disc_contents::Run({"/usr/sbin/sysctl", "-q", name + "=" + before}); });
    return disc_contents::Run({"/usr/sbin/sysctl", "-q", name + "=" + value}).exitCode == 0;
  }

  /// Starts script in the background (a shell line, run by root or as nobody), and ends it after the row.
  /// Returns its process number, once the file ready exists (empty when it never does).
  std::string StartHolder(const std::string& script, const fs::path& ready, bool asNobody,
                          std::vector<std::string> env = {}) {
    std::string line = script + " >/dev/null 2>&1 & echo $!";
    platform::ProcessResult started = asNobody ? AsNobodyShell(line, env) : Shell(line, env);
    std::string pid = started.out.substr(0, started.out.find('\n'));
    if (pid.empty()) return pid;
    m_undo.push_back([pid] {
      disc_contents::Run(
          {"/bin/sh", "-c",
           "kill -KILL " + pid + "; while kill -0 " + pid + " 2>/dev/null; do sleep 0.01; done"});
    });
    Shell(UntilExists(ready.string()));
    return fs::exists(ready) ? pid : std::string();
  }

  /// Mounts the silent FUSE file system on folder for user (mounted by root, served as that user), for at
  /// most seconds; unmounted after the row. False where FUSE cannot be mounted here.
  bool MountSilentFuse(const fs::path& folder, int user, int seconds) {
    WriteFile(Scratch("silent.py"), kSilentFuseServer);
    fs::path ready = Scratch("shared") / "fuse ready";
    fs::remove(ready);
    m_undo.push_back([folder] { disc_contents::Run({"/usr/bin/umount", "-l", folder.string()}); });
    std::string pid = StartHolder("/usr/bin/python3 \"$SCRATCH/silent.py\" \"$POINT\" " +
                                      std::to_string(user) + " \"$READY\" " + std::to_string(seconds),
                                  ready, false, {"POINT=" + folder.string(), "READY=" + ready.string()});
    return !pid.empty();
  }

  /// Writes nobody's slow source as root, stops the run once it writes, lets nobody run swap, and goes on
  /// while a witness watches what the file read last leads to: standard output gets the run's lines, "exit"
  /// and its exit code, and "opened" when the witness saw it opened.
  platform::ProcessResult SwapDuringTheWrite(const std::string& swap) {
    WriteFile(Scratch("witness.py"), kOpenWitness);
    return Shell(
        "/usr/bin/timeout -k 5 30 \"$M\" /noheader /write \"$SRC\" V: 2> \"$SCRATCH/err\" & pid=$!\n" +
            std::string(kUntilWriting) +
            "pkill -STOP -P $pid\n"
            "/usr/bin/setpriv --reuid=65534 --regid=65534 --clear-groups /bin/sh -c \"$SWAP\"\n"
            "/usr/bin/python3 \"$SCRATCH/witness.py\" \"$SRC/z read last.txt\" \"$SCRATCH/watching\" "
            "\"$SCRATCH/opened\" & witness=$!\n" +
            UntilExists("$SCRATCH/watching") +
            "pkill -CONT -P $pid; wait $pid; echo \"exit $?\"; sleep 0.2; kill $witness\n"
            "[ -e \"$SCRATCH/opened\" ] && echo opened; rm -f \"$SCRATCH/watching\" \"$SCRATCH/opened\"\n"
            "cat \"$SCRATCH/err\" >&2",
        {"SWAP=" + swap, "SRC=" + Scratch("nobody's source").string()});
  }

  std::vector<std::function<void()>> m_undo;
};

TEST_F(WayInTest, EachWayInIsClosed) {
  const fs::path source = Scratch("nobody's source");
  const fs::path home = Scratch("nobody's home");
  const std::vector<std::string> writeSource{"/write", source.string(), "V:"};
  // A name with a direction control, invisible characters (a tag, a variation selector, a Hangul filler,
  // a zero-width space) and a pile of combining marks; each of them shows as "?", past four marks on a
  // letter.
  const std::string acute = "\xcc\x81";  // U+0301
  std::string pile;
  for (int i = 0; i < 8; ++i) pile += acute;
  const std::string name =
      "a\xd8\x9c"
      "b\xe2\x81\xa7"
      "c\xf3\xa0\x81\x81"
      "d\xe1\xa0\x8b"
      "e\xcd\x8f"
      "f"
      "\xe1\x85\x9f"
      "g\xe3\x85\xa4"
      "h\xef\xbe\xa0"
      "i\xef\xb8\x8f"
      "j\xe2\x80\x8b"
      "ko" +
      pile + "p";
  const std::string shown = "a?b?c?d?e?f?g?h?i?j?ko" + acute + acute + acute + acute + "????p";
  struct Row {
    std::string name;
    // Root's part of the scene and nobody's; returns why the scene cannot be set here, or "".
    std::function<std::string()> plant;
    // Root's run; the write of nobody's source when null.
    std::function<platform::ProcessResult()> run;
    std::string out;
    int exitCode;
    std::string reason;                                         // on standard error
    std::function<void(const platform::ProcessResult&)> check;  // more to check, or null
  };
  auto nobody = [this](const std::string& script, std::vector<std::string> env = {}) {
    platform::ProcessResult result = AsNobodyShell(script, env);
    return result.exitCode == 0 ? std::string() : "nobody's part failed: " + result.err;
  };
  Row rows[] = {
      {"a hard link to a file only root may read, where hard links are not protected",
       [&] {
         if (!SetSysctl("fs.protected_hardlinks", "0"))
           return std::string("fs.protected_hardlinks cannot be set");
         return nobody("ln \"$SCRATCH/public/closed.txt\" \"$SRC/hard link\"");
       },
       nullptr, kSourceRefused, 1, source.string() + "/hard link: it has other names", nullptr},
      {"a link to a file open to all but nobody (an ACL)",
       [&] {
         WriteFile(Scratch("public") / "shut out.txt", "root's file, not for nobody\n");
         if (!ShutOutNobody(Scratch("public") / "shut out.txt")) return std::string("setfacl fails here");
         m_undo.push_back([this] { fs::remove(Scratch("public") / "shut out.txt"); });
         return nobody("ln -s \"$SCRATCH/public/shut out.txt\" \"$SRC/acl\"");
       },
       nullptr, kSourceRefused, 1,
       source.string() + "/acl: a symbolic link that belongs to nobody leads to what nobody could not read",
       nullptr},
      {"a link through a folder open to all but nobody (an ACL)",
       [&] {
         WriteFile(Scratch("shut folder") / "inside.txt", "root's file, not for nobody\n");
         if (!ShutOutNobody(Scratch("shut folder"))) return std::string("setfacl fails here");
         return nobody("ln -s \"$SCRATCH/shut folder/inside.txt\" \"$SRC/acl\"");
       },
       nullptr, kSourceRefused, 1,
       source.string() + "/acl: a symbolic link that belongs to nobody leads to what nobody could not read",
       nullptr},
      {"a link to nobody's own file in a folder of root's they cannot enter",
       [&] {
         WriteFile(Scratch("closed folder") / "nobody's.txt", "nobody's, out of their reach\n");
         fs::permissions(Scratch("closed folder"), fs::perms::owner_all);
         disc_contents::Run(
             {"/bin/chown", "65534:65534", (Scratch("closed folder") / "nobody's.txt").string()});
         return nobody("ln -s \"$SCRATCH/closed folder/nobody's.txt\" \"$SRC/own\"");
       },
       nullptr, kSourceRefused, 1,
       source.string() + "/own: a symbolic link that belongs to nobody leads to what nobody could not read",
       nullptr},
      {"a link of nobody's at the end of a link of root's in the tree",
       [&] {
         fs::create_symlink(home / "current", source / "shared");
         return nobody("ln -s \"$SCRATCH/public/closed.txt\" \"$NHOME/current\"");
       },
       nullptr, kSourceRefused, 1, home.string() + "/current, a symbolic link that belongs to nobody",
       nullptr},
      {"a link of nobody's at the end of a link of root's on the source path",
       [&] {
         fs::create_directory_symlink(home / "exports", Scratch("srv x"));
         m_undo.push_back([this] { fs::remove(Scratch("srv x")); });
         return nobody("ln -s \"$SCRATCH/root only\" \"$NHOME/exports\"");
       },
       [&] {
         return RunRoot({"/write", Scratch("srv x").string(), "V:"});
       },
       kSourceRefused, 1, home.string() + "/exports, a symbolic link that belongs to nobody", nullptr},
      // Its root has no folder above it: ".." there is the folder itself, where a climb up to "/" never ends.
      // The system lets only a user with capabilities in that namespace (its owner, by their effective user)
      // into it: the run, which lends nobody their file-system identity alone, is refused at once.
      {"a link into a mount namespace of nobody's own",
       [&] {
         WriteFile(Scratch("public open") / "open.txt", "open to all\n");
         WriteFile(Scratch("namespace.py"), kOwnNamespace);
         fs::path ready = Scratch("shared") / "namespace ready";
         fs::remove(ready);
         std::string pid = StartHolder(
             "/usr/bin/unshare -Urm /usr/bin/python3 \"$SCRATCH/namespace.py\" "
             "\"$SCRATCH/public open\" \"$READY\"",
             ready, true, {"READY=" + ready.string()});
         if (pid.empty()) return std::string("nobody cannot make a namespace of their own here");
         return nobody("ln -s /proc/" + pid + "/root/shared \"$SRC/their namespace\"");
       },
       [&] { return RunRoot(writeSource, 20); }, kSourceRefused, 1,
       source.string() +
           "/their namespace: a symbolic link that belongs to nobody leads to what nobody could not "
           "read (/proc/",
       nullptr},
      {"a link into the private /tmp of a service of root's",
       [&] {
         fs::create_directories(Scratch("service tmp"));
         fs::path ready = Scratch("service ready");
         std::string pid = StartHolder(
             "/usr/bin/unshare -m --propagation private /bin/sh -c 'mount -t tmpfs -o mode=1777 service "
             "\"$SCRATCH/service tmp\" && echo the service file > \"$SCRATCH/service tmp/service.txt\" "
             "&& "
             "touch \"$SCRATCH/service ready\" && exec sleep 60'",
             ready, false);
         if (pid.empty()) return std::string("root cannot make a mount namespace here");
         return nobody("ln -s \"/proc/" + pid + "/root$SCRATCH/service tmp\" \"$SRC/service\"");
       },
       nullptr, kSourceRefused, 1,
       source.string() +
           "/service: a symbolic link that belongs to nobody leads to what nobody could not read",
       nullptr},
      {"a folder that is nobody's FUSE mount, which never answers",
       [&] {
         std::string made = nobody("mkdir \"$SRC/their mount\"");
         if (!made.empty()) return made;
         return MountSilentFuse(source / "their mount", 65534, 20) ? std::string()
                                                                   : "FUSE cannot be mounted here";
       },
       [&] { return RunRoot(writeSource, 10); }, kSourceRefused, 1,
       source.string() + "/their mount: it is on a FUSE file system of nobody's", nullptr},
      // A run of root's own stuck on root's own FUSE mount and killed: its lock lives on with the thread the
      // file system holds. The next run says whose lock it is.
      {"a lock that a killed run of root's still holds",
       [&] {
         WriteFile(Scratch("root's source") / "a.txt", "root's a");
         fs::create_directories(Scratch("root's source") / "root's mount");
         return MountSilentFuse(Scratch("root's source") / "root's mount", 0, 20)
                    ? std::string()
                    : "FUSE cannot be mounted here";
       },
       [&] {
         return Shell("\"$M\" /noheader /write \"$SCRATCH/root's source\" V: >/dev/null 2>&1 & pid=$!\n" +
                      UntilExists("$IMAGE") +
                      "sleep 1; kill -KILL $pid\n"
                      "/usr/bin/timeout 10 \"$M\" /noheader /write \"$SCRATCH/source\" V:; echo \"exit $?\"");
       },
       LockedBy("morvadyn") + "exit 1\n", 0,
       "(morvadyn) of this same user (root) holds a lock on it: it has ended, but a thread of it is still "
       "held up",
       nullptr},
      // nobody's process first, so that a scan in the order of process numbers meets it before the holder.
      {"a file of nobody's FUSE mount held open while root looks for a drive's holder",
       [&] {
         auto loop = std::make_shared<LoopDevice>(Scratch("loop backing"), 1 << 20);
         if (loop->Node().empty()) return std::string("no loop device here");
         m_undo.push_back([loop] {});
         std::string made = nobody("mkdir \"$NHOME/their mount\"");
         if (!made.empty()) return made;
         if (!MountSilentFuse(home / "their mount", 65534, 20))
           return std::string("FUSE cannot be mounted here");
         auto hold = [](const std::string& flags) {
           return "/usr/bin/python3 -c 'import os, sys, time; fd = os.open(sys.argv[1], " + flags +
                  "); open(sys.argv[2], \"w\").close(); time.sleep(60)' \"$HELD\" \"$READY\"";
         };
         fs::path ready = Scratch("shared") / "holder ready";
         fs::remove(ready);
         if (StartHolder(hold("os.O_PATH"), ready, true,
                         {"HELD=" + (home / "their mount").string(), "READY=" + ready.string()})
                 .empty())
           return std::string("nobody's holder did not start");
         fs::remove(ready);
         if (StartHolder(hold("os.O_RDONLY | os.O_EXCL"), ready, false,
                         {"HELD=" + loop->Node(), "READY=" + ready.string()})
                 .empty())
           return std::string("root's holder did not start");
         m_extraRecorders = ";D:=stdio:" + loop->Node();
         m_undo.push_back([this] { m_extraRecorders.clear(); });
         return std::string();
       },
       [&] {
         return RunRoot({"/erase", "D:"}, 10);
       },
       "-erasing the disk\r\nFatal Error: The device has been exclusively locked", 1,
       " is in use by python3 (process ", nullptr},
      // A file of the source is read at the write, after the walk that laid out the image: what nobody puts
      // in its place meanwhile is not read, and not even opened (a device may act on an open, a fifo block
      // it).
      {"a source file swapped for a link to root's secret during the write",
       [&] {
         MakeSlowSource(source);
         disc_contents::Run({"/bin/chown", "-R", "65534:65534", source.string()});
         return std::string();
       },
       [&] { return SwapDuringTheWrite("ln -sf \"$SCRATCH/root only/secret\" \"$SRC/z read last.txt\""); },
       kSwapFailed, 0,
       source.string() +
           "/z read last.txt: a symbolic link that belongs to nobody leads to what nobody could not read",
       [&](const platform::ProcessResult&) { EXPECT_TRUE(HoldsNoDisc(m_image)); }},
      {"a source file swapped for a link to a device node during the write",
       [&] {
         if (disc_contents::Run({"/usr/bin/mknod", Scratch("a device").string(), "c", "1", "3"}).exitCode !=
             0)
           return std::string("cannot make a device node here");
         m_undo.push_back([this] { fs::remove(Scratch("a device")); });
         MakeSlowSource(source);
         disc_contents::Run({"/bin/chown", "-R", "65534:65534", source.string()});
         return std::string();
       },
       [&] { return SwapDuringTheWrite("ln -sf \"$SCRATCH/a device\" \"$SRC/z read last.txt\""); },
       kSwapFailed, 0, source.string() + "/z read last.txt: it is no longer the file that was there",
       [&](const platform::ProcessResult&) { EXPECT_TRUE(HoldsNoDisc(m_image)); }},
      {"a source file swapped for a fifo during the write",
       [&] {
         MakeSlowSource(source);
         disc_contents::Run({"/bin/chown", "-R", "65534:65534", source.string()});
         return std::string();
       },
       [&] { return SwapDuringTheWrite("rm \"$SRC/z read last.txt\"; mkfifo \"$SRC/z read last.txt\""); },
       kSwapFailed, 0, source.string() + "/z read last.txt: it is no longer the file that was there",
       [&](const platform::ProcessResult&) { EXPECT_TRUE(HoldsNoDisc(m_image)); }},
      {"a name with direction controls, invisible characters and a pile of combining marks",
       [&] { return nobody("ln -s \"$SCRATCH/root only/secret\" \"$SRC/$NAME\"", {"NAME=" + name}); },
       nullptr, kSourceRefused, 1, source.string() + "/" + shown + ": a symbolic link that belongs to nobody",
       nullptr},
      {"/erase of a recorder that names a text file",
       [&] {
         m_image = Scratch("mine") / "notes.txt";
         WriteFile(m_image, "root's notes\n");
         return std::string();
       },
       [&] {
         return RunRoot({"/erase", "V:"});
       },
       kRefusedErase, 1, "notes.txt: it holds no disc image",
       [&](const platform::ProcessResult&) { EXPECT_EQ("root's notes\n", ReadFile(m_image)); }},
      // Where the image fits with 64 KiB to spare, less than the room kept free.
      {"a sparse file that would fill the image's file system to its last block",
       [&] {
         auto disk = std::make_shared<SmallMount>(Scratch("small disk"), "16m");
         if (!disk->Mounted()) return std::string("a tmpfs cannot be mounted here");
         m_undo.push_back([disk] {});
         std::string made = nobody("truncate -s 0 \"$SRC/sparse.bin\"");
         if (!made.empty()) return made;
         m_image = Scratch("measure.iso");
         if (RunRoot(writeSource).out != kCompleteWrite) return std::string("the source cannot be written");
         uintmax_t rest = fs::file_size(m_image);
         fs::remove(m_image);
         m_image = Scratch("small disk") / "disc.iso";
         uintmax_t size = (fs::space(Scratch("small disk")).available - rest - (64 << 10)) / 2048 * 2048;
         return nobody("truncate -s " + std::to_string(size) + " \"$SRC/sparse.bin\"");
       },
       nullptr, std::string(kImageLines) + "-Burning media...\r\n" + kWriteFailed, 1, "kept free",
       [&](const platform::ProcessResult&) { EXPECT_FALSE(fs::exists(m_image)); }},
  };
  for (Row& row : rows) {
    SCOPED_TRACE(row.name);
    if (!row.plant) continue;
    FreshFolders();
    m_image = Scratch("shared") / "cd.iso";
    fs::remove(m_image);
    std::string missing = row.plant();
    if (!missing.empty()) {
      std::printf("skipped: %s: %s\n", row.name.c_str(), missing.c_str());
      Undo();
      continue;
    }
    auto start = std::chrono::steady_clock::now();
    platform::ProcessResult result = row.run ? row.run() : RunRoot(writeSource);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(row.out, result.out) << result.err;
    EXPECT_EQ(row.exitCode, result.exitCode);
    EXPECT_NE(std::string::npos, result.err.find(row.reason)) << result.err;
    EXPECT_LT(seconds, 5.0);
    if (row.check) row.check(result);
    Undo();
    ExpectRootsFilesUntouched();
  }
}

}  // namespace
}  // namespace e2e
