// Another local user against a run of root's: what they plant where root's run opens, creates or reads a
// path (the image path, the old lock folders), a lock they hold themselves, and races on one image. Each
// case: root's exact lines and exit code, no file outside the image touched, the image complete or empty,
// and the recorder free for the next write.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/e2e/e2e_fixture.h"

namespace e2e {
namespace {

using disc_contents::ReadFile;
using disc_contents::WriteFile;

const char kRefusedErase[] =
    "-erasing the disk\r\nFatal Error: The media is not compatible or of unknown physical format";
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
    return Shell("/usr/bin/setpriv --reuid=65534 --regid=65534 --clear-groups /bin/sh -c \"$NOBODY\"", env);
  }

  /// Runs morvadyn as root with a time limit: a target that blocks would otherwise hang the test.
  platform::ProcessResult RunRoot(const std::vector<std::string>& args) {
    std::vector<std::string> all{"/usr/bin/timeout", "60", BinaryPath(), "/noheader"};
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

TEST_F(HostileUserTest, ALockAnotherUserHoldsIsNamedInPrintableTextAndDiesWithItsHolder) {
  // Root's image in root's own folder, readable by all: anyone who can read a file can lock it.
  m_image = Scratch("mine") / "disc.iso";
  fs::create_directories(Scratch("mine"));
  WriteFile(m_image, "");
  struct Case {
    std::string program;  // the lock holder's program name: the system shows its first 15 bytes
    std::string owner;    // as root's run prints it
  } cases[] = {
      {"flock", "flock"},
      // A name that would print a line of its own and clear the screen.
      {"x\r\nBurn Complete!", "x??Burn Complet"},
      {"\x1b[2J\x1b[Hgone", "?[2J?[Hgone"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.owner);
    fs::path holder = Scratch("shared") / c.program;
    fs::copy_file("/usr/bin/flock", holder, fs::copy_options::overwrite_existing);
    // -o: the holder itself keeps the lock, not the command it runs.
    platform::ProcessResult held = AsNobodyShell(
        "\"$HOLDER\" -o \"$IMAGE\" -c 'touch \"$SHARED/ready\"; sleep 60' >/dev/null 2>&1 &\n"
        "i=0; while [ ! -e \"$SHARED/ready\" ] && [ $i -lt 3000 ]; do sleep 0.01; i=$((i+1)); done\n"
        "echo $!",
        {"HOLDER=" + holder.string()});
    std::string pid = held.out.substr(0, held.out.find('\n'));
    platform::ProcessResult write = RunRoot({"/write", Scratch("source").string(), "V:"});
    EXPECT_EQ(LockedBy(c.owner), write.out);
    EXPECT_EQ(1, write.exitCode);
    EXPECT_EQ(0u, fs::file_size(m_image));
    disc_contents::Run({"/bin/sh", "-c",
                        "pkill -KILL -P " + pid + "; kill -KILL " + pid + "; while kill -0 " + pid +
                            " 2>/dev/null; do sleep 0.01; done"});
    fs::remove(Scratch("shared") / "ready");
    fs::remove(holder);
    WriteFile(m_image, "");
    platform::ProcessResult next = RunRoot({"/write", Scratch("source").string(), "V:"});
    EXPECT_EQ(kCompleteWrite, next.out);
    fs::resize_file(m_image, 0);
  }
}

// Writers of one image under every name it has, by root and by another user, meet one lock: one writes
// its disc, the other is told the recorder is taken (or, when it comes later, that the disc holds data).
TEST_F(HostileUserTest, WritersOfOneImageUnderAnyNameMeetOneLock) {
  fs::create_directories(Scratch("nobody's"));
  disc_contents::Run({"/bin/chown", "65534:65534", Scratch("nobody's").string()});
  for (const char* name : {"one", "two"}) {
    WriteFile(Scratch(name) / (std::string(name) + ".txt"), name);
    WriteFile(Scratch(name) / "padding.bin", "");
    fs::resize_file(Scratch(name) / "padding.bin", 128ull << 20);  // sparse: long enough to overlap
  }
  fs::path image = Scratch("nobody's") / "disc.iso";
  fs::path link = Scratch("nobody's") / "hard link.iso";
  // The second writer names the image by a hard link, through a folder link and in other letter case.
  fs::create_directory_symlink(Scratch("nobody's"), Scratch("folder link"));
  m_extraRecorders = ";A:=" + image.string() + ";B:=" + link.string() +
                     ";C:=" + (Scratch("folder link") / "disc.iso").string();
  struct Case {
    std::string second;  // the drive name of the second writer
    bool asNobody;
  } cases[] = {{"A:", true}, {"B:", false}, {"C:", true}, {"b:\\", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.second);
    AsNobodyShell(
        ": > \"$SCRATCH/nobody's/disc.iso\"; ln -f \"$SCRATCH/nobody's/disc.iso\" "
        "\"$SCRATCH/nobody's/hard link.iso\"");
    std::string second =
        c.asNobody ? "/usr/bin/setpriv --reuid=65534 --regid=65534 --clear-groups \"$M\"" : "\"$M\"";
    std::string winner = RaceTwoWriters("A:", c.second, second);
    ASSERT_NE("", winner);
    std::string loser = winner == "one" ? "two" : "one";
    EXPECT_EQ(kCompleteWrite, ReadFile(Scratch("out " + winner)));
    std::string lost = ReadFile(Scratch("out " + loser));
    EXPECT_TRUE(lost == LockedBy("morvadyn") ||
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

// Paths relative to the working folder keep the setting within what one environment entry may hold.
TEST_F(HostileUserTest, FourThousandRecordersAreFoundAtOnce) {
  fs::create_directories(Scratch("mine"));
  std::string many;
  for (int i = 0; i < 4000; ++i) many += "D" + std::to_string(i) + ":=d" + std::to_string(i) + ";";
  platform::ProcessResult write = Shell(
      "cd \"$SCRATCH/mine\" && MORVADYN_RECORDERS=\"$MANY\" \"$M\" /noheader /write \"$SCRATCH/source\" "
      "D3999:; echo $?",
      {"MANY=" + many});
  EXPECT_EQ(std::string(kCompleteWrite) + "0\n", write.out);
  EXPECT_EQ((std::vector<std::string>{"d3999"}), Names(Scratch("mine")));
}

}  // namespace
}  // namespace e2e
