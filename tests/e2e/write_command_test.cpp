// The write command of the built binary on an image-file recorder, the disc checked by independent readers.
#include <gtest/gtest.h>

#include "tests/e2e/e2e_fixture.h"

namespace e2e {
namespace {

using disc_contents::ReadFile;
using disc_contents::WriteFile;

using WriteCommandTest = BinaryTest;

TEST_F(WriteCommandTest, ACompleteWriteReadsBackByteForByte) {
  disc_contents::MakeAwkwardTree(Scratch("source"));
  CommandResult result =
      Run({"/noheader", "/write", Scratch("source").string(), "V:", "/vol", "Backup 2026!", "/finalize"});
  EXPECT_EQ(kCompleteWrite, result.out);
  EXPECT_EQ(0, result.exitCode);
  EXPECT_EQ("BACKUP2026", disc_contents::VolumeId(m_image));
  ASSERT_TRUE(disc_contents::ExtractWithOsirrox(m_image, Scratch("osirrox")));
  EXPECT_EQ(std::vector<std::string>(), disc_contents::CompareTrees(Scratch("source"), Scratch("osirrox")));
  ASSERT_TRUE(disc_contents::ExtractWithBsdtar(m_image, Scratch("bsdtar")));
  EXPECT_EQ(std::vector<std::string>(), disc_contents::CompareTrees(Scratch("source"), Scratch("bsdtar")));
}

TEST_F(WriteCommandTest, WithoutAVolumeNameTheDiscIsNamedForTheDate) {
  WriteFile(Scratch("source") / "a.txt", "a");
  platform::ProcessResult result =
      disc_contents::Run({"/usr/bin/faketime", "2026-03-04 10:00:00", BinaryPath(), "/noheader", "/write",
                          Scratch("source").string(), "V:"},
                         {Setting()});
  EXPECT_EQ(kCompleteWrite, result.out);
  EXPECT_EQ("2026_3_4", disc_contents::VolumeId(m_image));
}

TEST_F(WriteCommandTest, TheRecorderAnswersToItsDriveNameAndItsPath) {
  WriteFile(Scratch("source") / "a.txt", "a");
  struct Case {
    std::string drive;
  } cases[] = {
      {"v:"},              // the drive name in any letter case
      {"V:\\"},            // with its backslash
      {m_image.string()},  // the image path itself
  };
  for (const Case& c : cases) {
    fs::remove(m_image);
    CommandResult result = Run({"/noheader", "/write", Scratch("source").string(), c.drive});
    EXPECT_EQ(kCompleteWrite, result.out) << c.drive;
  }
  CommandResult other = Run({"/noheader", "/write", Scratch("source").string(), "W:"});
  EXPECT_EQ("Fatal Error: (W:\\) is not a writeable drive\r\n", other.out);
  EXPECT_EQ(1, other.exitCode);
}

TEST_F(WriteCommandTest, ADiscThatHoldsDataIsRefusedAndKept) {
  WriteFile(Scratch("source") / "a.txt", "first");
  ASSERT_EQ(0, Run({"/noheader", "/write", Scratch("source").string(), "V:"}).exitCode);
  std::string first = ReadFile(m_image);
  WriteFile(Scratch("other") / "b.txt", "second");
  CommandResult result = Run({"/noheader", "/write", Scratch("other").string(), "V:"});
  EXPECT_EQ(std::string(kImageLines) + "-Burning media...\r\n" + kWriteFailed, result.out);
  EXPECT_EQ(1, result.exitCode);
  EXPECT_EQ(first, ReadFile(m_image));
}

TEST_F(WriteCommandTest, EraseThenRewrite) {
  WriteFile(Scratch("source") / "a.txt", "first");
  ASSERT_EQ(0, Run({"/noheader", "/write", Scratch("source").string(), "V:"}).exitCode);
  CommandResult erase = Run({"/noheader", "/erase", "V:"});
  EXPECT_EQ("-erasing the disk\r\n-erase complete\r\n", erase.out);
  EXPECT_EQ(0, erase.exitCode);
  EXPECT_EQ(0u, fs::file_size(m_image));
  WriteFile(Scratch("second") / "b.txt", "second");
  ASSERT_EQ(kCompleteWrite, Run({"/noheader", "/write", Scratch("second").string(), "V:"}).out);
  ASSERT_TRUE(disc_contents::ExtractWithOsirrox(m_image, Scratch("out")));
  EXPECT_EQ(std::vector<std::string>(), disc_contents::CompareTrees(Scratch("second"), Scratch("out")));
}

TEST_F(WriteCommandTest, AddTreeFailuresShowTheirReason) {
  WriteFile(Scratch("file.txt"), "x");
  WriteFile(Scratch("big") / "huge.bin", "");
  fs::resize_file(Scratch("big") / "huge.bin", 800ull * 1000 * 1000);  // sparse: more than a CD holds
  WriteFile(Scratch("loop") / "inner" / "a.txt", "x");
  fs::create_directory_symlink(Scratch("loop"), Scratch("loop") / "inner" / "back to the top");
  m_extraRecorders = ";C:=" + Scratch("cd.iso").string() + "#CD-R";
  struct Case {
    std::string source;
    std::string drive;
    std::string mediaLine;
    std::string reason;
  } cases[] = {
      {Scratch("missing").string(), "V:", "random-access writes", "Directory not found"},
      {Scratch("file.txt").string(), "V:", "random-access writes", "Invalid Path"},
      {Scratch("big").string(), "C:", "CD-R", "Too many files. Exceeds size of disk"},
      {Scratch("loop").string(), "V:", "random-access writes", "Directories nested too deep"},
  };
  for (const Case& c : cases) {
    CommandResult result = Run({"/noheader", "/write", c.source, c.drive});
    EXPECT_EQ("-Creating File System.\r\n-Setting volume label.\r\n-Chose media type: " + c.mediaLine +
                  "\r\n-Adding files from the source folder to our burn task...\r\nFatal Error: " + c.reason +
                  "\r\n" + kWriteFailed,
              result.out)
        << c.source;
    EXPECT_EQ(1, result.exitCode);
  }
  EXPECT_TRUE(HoldsNoDisc(m_image));
  EXPECT_TRUE(HoldsNoDisc(Scratch("cd.iso")));
}

// Root reads everything, so the unreadable cases run as the unprivileged user "nobody".
TEST_F(WriteCommandTest, UnreadableFoldersAndFilesShowTheirReason) {
  if (!IsRoot()) GTEST_SKIP() << "needs root to become nobody";
  WriteFile(Scratch("folder") / "locked" / "f.txt", "x");
  WriteFile(Scratch("files") / "secret.txt", "x");
  std::vector<std::string> command = AsNobody();
  fs::permissions(Scratch("folder") / "locked", fs::perms::owner_all);
  fs::permissions(Scratch("files") / "secret.txt", fs::perms::owner_read);
  for (const char* source : {"folder", "files"}) {
    std::vector<std::string> args = command;
    args.insert(args.end(), {"/noheader", "/write", Scratch(source).string(), "V:"});
    platform::ProcessResult result = disc_contents::Run(args, {Setting()});
    EXPECT_EQ(std::string(kImageLines) + "Fatal Error: Directory read access denied\r\n" + kWriteFailed,
              result.out)
        << source;
    EXPECT_EQ(1, result.exitCode);
  }
}

TEST_F(WriteCommandTest, AFileThatVanishesDuringTheWriteFailsItAndEmptiesTheImage) {
  WriteFile(Scratch("source") / "a first big file.bin", "");
  fs::resize_file(Scratch("source") / "a first big file.bin", 512ull * 1024 * 1024);
  WriteFile(Scratch("source") / "z read last.txt", "last");
  // The write is stopped once it has begun, the last file removed, and the write let go on.
  platform::ProcessResult result =
      Shell("\"$M\" /noheader /write \"$SCRATCH/source\" V: > \"$SCRATCH/out\" & pid=$!\n" +
            std::string(kUntilWriting) +
            "kill -STOP $pid; rm \"$SCRATCH/source/z read last.txt\"; kill -CONT $pid\n"
            "wait $pid; echo $?");
  EXPECT_EQ("1\n", result.out);
  EXPECT_EQ(std::string(kImageLines) + "-Burning media...\r\n" + kWriteFailed, ReadFile(Scratch("out")));
  EXPECT_TRUE(HoldsNoDisc(m_image));
}

TEST_F(WriteCommandTest, WithoutRecordersDiscoveryFails) {
  CommandResult result =
      RunBinary({"/noheader", "/write", Scratch("source").string(), "V:"}, {"MORVADYN_RECORDERS="});
  if (result.out.find("not a writeable drive") != std::string::npos)
    GTEST_SKIP() << "this machine has a drive";
  EXPECT_EQ(
      "Fatal Error: Could not init the DVD/CD Burning subsystem: There are no detected drives that are "
      "writeable\r\n",
      result.out);
  EXPECT_EQ(1, result.exitCode);
}

}  // namespace
}  // namespace e2e
