// Others on the emulated drive: xorriso, on the same libburn, sees each described disc as the table's rows
// assume; two writes meet on one drive; an interrupted erase of a slow drive.
#include <gtest/gtest.h>

#include "tests/e2e/e2e_fixture.h"
#include "tests/e2e/emulated_drive.h"

namespace e2e {
namespace {

class EmulatedDrivePeersTest : public BinaryTest {
 protected:
  EmulatedDrivePeersTest() : m_drive(Scratch("drive")) {}

  void SetUp() override {
    std::string unavailable = emulated::Unavailable(m_scratch.Path());
    if (!unavailable.empty()) GTEST_SKIP() << "the emulated drive cannot run here: " << unavailable;
  }

  /// Runs a shell script in the drive's namespace, with $M the binary and $SCRATCH the scratch folder.
  platform::ProcessResult Shell(const std::string& script) {
    return m_drive.Run({"/bin/sh", "-c", script}, false,
                       {"M=" + BinaryPath(), "SCRATCH=" + m_scratch.Path().string()});
  }

  emulated::Drive m_drive;
};

TEST_F(EmulatedDrivePeersTest, XorrisoSeesEachDescribedDisc) {
  struct Case {
    std::string media, status;
    std::string current;  // xorriso's "Media current:"
    std::string seen;     // xorriso's "Media status :"
  } cases[] = {
      {"CD-R", "blank", "CD-R", "is blank"},
      {"CD-R", "appendable", "CD-R", "is written , is appendable"},
      {"CD-RW", "closed", "CD-RW", "is written , is closed"},
      {"CD-ROM", "closed", "CD-ROM", "is written , is closed"},
      {"DVD-R", "appendable", "DVD-R sequential recording", "is written , is appendable"},
      // one session only: xorriso writes it with -close on alone
      {"DVD-R-DL", "blank", "DVD-R/DL sequential recording", "is blank , but will need -close \"on\""},
      {"DVD-RW", "blank", "DVD-RW sequential recording", "is blank"},
      {"DVD-RW-RO", "blank", "DVD-RW restricted overwrite", "is blank"},
      {"DVD+R", "closed", "DVD+R", "is written , is closed"},
      {"DVD+R-DL", "appendable", "DVD+R/DL", "is written , is appendable"},
      {"DVD+RW", "blank", "DVD+RW", "is blank"},
      {"DVD-RAM", "blank", "DVD-RAM", "is blank"},
      {"BD-R", "blank", "BD-R sequential recording", "is blank"},
      {"BD-RE", "blank", "BD-RE", "is blank"},
      {"BD-ROM", "closed", "BD-ROM", "is written , is closed"},
      {"none", "blank", "is not recognizable", "is not present"},  // an empty drive
  };
  for (const Case& c : cases) {
    m_drive.Insert(c.media, {"status=" + c.status});
    platform::ProcessResult toc = m_drive.Run({"/usr/bin/xorriso", "-outdev", "/dev/sr0", "-toc"});
    std::string what = c.media + " " + c.status + ":\n" + toc.out + toc.err;
    EXPECT_NE(std::string::npos, toc.out.find("Media current: " + c.current + "\n")) << what;
    EXPECT_NE(std::string::npos, toc.out.find("Media status : " + c.seen + "\n")) << what;
  }
}

// The second write meets the first one's lock on the drive's node, and names its holder, as on a real
// drive; the first write is not disturbed.
TEST_F(EmulatedDrivePeersTest, ASecondWriteMeetsTheFirstOnesLock) {
  disc_contents::WriteFile(Scratch("one") / "big.bin", disc_contents::RandomBytes(2 << 20, 1));
  disc_contents::WriteFile(Scratch("two") / "small.txt", "second");
  m_drive.Insert("DVD+RW", {"formatted=1", "write_ms=50"});
  platform::ProcessResult result = Shell(
      "\"$M\" /noheader /write \"$SCRATCH/one\" /dev/sr0 > \"$SCRATCH/out one\" 2>&1 & first=$!\n"
      "i=0; until grep -q '^WRITE' \"$SCRATCH/drive/ledger\" || [ $i -ge 3000 ]; do sleep 0.01; i=$((i+1)); "
      "done\n"
      "\"$M\" /noheader /write \"$SCRATCH/two\" /dev/sr0; echo \"second $?\"; wait $first; echo \"first "
      "$?\"");
  EXPECT_EQ(
      "Fatal Error: morvadyn has a lock on the drive\r\nFatal Error: Could not write files to disc.\r\n"
      "second 1\nfirst 0\n",
      result.out)
      << result.err << disc_contents::ReadFile(Scratch("out one"));
  fs::path image = Scratch("disc.iso");
  ASSERT_TRUE(m_drive.ExtractLastImage(image));
  ASSERT_TRUE(disc_contents::ExtractWithBsdtar(image, Scratch("read")));
  EXPECT_EQ(std::vector<std::string>(), disc_contents::CompareTrees(Scratch("one"), Scratch("read")));
}

// An erase cannot be stopped halfway: interrupted, it waits for the drive to finish, and the disc is blank.
TEST_F(EmulatedDrivePeersTest, AnInterruptedEraseWaitsForTheDrive) {
  m_drive.Insert("CD-RW", {"status=appendable", "slow_ms=3000"});
  platform::ProcessResult result = Shell(
      "\"$M\" /noheader /erase /dev/sr0 & erase=$!\n"
      "i=0; until grep -q '^BLANK' \"$SCRATCH/drive/ledger\" || [ $i -ge 3000 ]; do sleep 0.01; i=$((i+1)); "
      "done\n"
      "kill -INT $erase; wait $erase; echo \"erase $?\"");
  EXPECT_EQ("-erasing the disk\r\n-erase complete\r\nerase 0\n", result.out) << result.err;
  std::vector<std::string> ledger = m_drive.Ledger();
  EXPECT_EQ(std::vector<std::string>(),
            emulated::MissingInOrder(ledger, {"BLANK type=1 immed=1", "TEST UNIT READY -> 2/04/07"}));
  EXPECT_EQ("", m_drive.State()["sessions"]);
}

}  // namespace
}  // namespace e2e
