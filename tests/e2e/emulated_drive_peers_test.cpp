// Others on the emulated drive: xorriso, on the same libburn, sees each described disc as the table's rows
// assume; two writes meet on one drive; a slow erase on a terminal, interrupted.
#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <sstream>

#include "tests/e2e/e2e_fixture.h"
#include "tests/e2e/emulated_drive.h"

namespace e2e {
namespace {

class EmulatedDrivePeersTest : public EmulatedDriveFixture {
 protected:
  /// Runs a shell script in the drive's namespace, with $M the binary and $SCRATCH the scratch folder.
  platform::ProcessResult Shell(const std::string& script) {
    return m_drive.Run({"/bin/sh", "-c", script}, false,
                       {"M=" + BinaryPath(), "SCRATCH=" + m_scratch.Path().string()});
  }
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

// A disc described as holding data holds a session readers take for one: its files come out.
TEST_F(EmulatedDrivePeersTest, ADescribedDiscHoldsASessionReadersRead) {
  const struct {
    std::string media, status;
  } kDiscs[] = {{"CD-R", "appendable"}, {"DVD+R", "closed"}, {"DVD-ROM", "closed"}, {"BD-RE", "appendable"}};
  for (const auto& disc : kDiscs) {
    SCOPED_TRACE(disc.media + " " + disc.status);
    m_drive.Insert(disc.media, {"status=" + disc.status});
    ASSERT_EQ(0, m_drive.Run({"/bin/true"}).exitCode);
    fs::path image = Scratch(disc.media + ".iso"), read = Scratch(disc.media);
    ASSERT_TRUE(m_drive.ExtractLastImage(image));
    ASSERT_TRUE(disc_contents::ExtractWithBsdtar(image, read));
    EXPECT_TRUE(fs::is_regular_file(read / "README.TXT"));
  }
}

// xorriso appends sessions to each kind of disc it writes more than once, sequential (CD with its gaps
// between sessions, DVD-R incremental, DVD+R, BD-R) and written in place, and reads every session back: the
// table of contents lists them, and the files of each are there. Each drive in a thread of its own: xorriso
// spends most of a write waiting for the drive.
TEST_F(EmulatedDrivePeersTest, XorrisoAppendsSessionsAndReadsThemBack) {
  for (int i = 1; i <= 3; ++i)
    disc_contents::WriteFile(Scratch("s" + std::to_string(i)) / "f.txt", "session");
  const std::vector<std::string> kMedia = {"CD-RW", "DVD-R", "DVD+R", "BD-R", "DVD+RW"};
  std::vector<std::future<platform::ProcessResult>> runs;
  for (const std::string& media : kMedia) {
    runs.push_back(std::async(std::launch::async, [this, media] {
      emulated::Drive drive(Scratch("drive " + media));
      drive.Insert(media);
      return drive.Run(
          {"/bin/sh", "-c",
           "for i in 1 2 3; do xorriso -dev /dev/sr0 -map \"$SCRATCH/s$i\" /s$i -commit >/dev/null "
           "2>&1 || echo \"commit $i failed\"; done\n"
           "xorriso -outdev /dev/sr0 -toc 2>/dev/null | grep '^ISO session'\n"
           "xorriso -indev /dev/sr0 -ls / 2>/dev/null"},
          false, {"SCRATCH=" + m_scratch.Path().string()});
    }));
  }
  for (size_t m = 0; m < kMedia.size(); ++m) {
    platform::ProcessResult result = runs[m].get();
    std::istringstream lines(result.out);
    int sessions = 0;
    for (std::string line; std::getline(lines, line);) sessions += line.compare(0, 11, "ISO session") == 0;
    EXPECT_EQ(3, sessions) << kMedia[m] << ":\n" << result.out << result.err;
    EXPECT_NE(std::string::npos, result.out.find("'s1'\n's2'\n's3'\n")) << kMedia[m] << ":\n" << result.out;
    EXPECT_EQ(std::string::npos, result.out.find("failed")) << kMedia[m] << ":\n" << result.out;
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

// An erase of a slow drive shows its progress on a terminal, and cannot be stopped halfway: interrupted,
// it says so and waits until the drive is ready again, then ends by the signal.
TEST_F(EmulatedDrivePeersTest, AnInterruptedEraseShowsItsProgressAndWaitsForTheDrive) {
  m_drive.Insert("CD-RW", {"status=appendable", "slow_ms=4000"});
  // Standard error a pseudo-terminal, collected in $SCRATCH/err; SIGINT a while after the drive began.
  platform::ProcessResult result = Shell(R"(python3 - <<'EOF'
import os, pty, signal, subprocess, sys, time
scratch = os.environ["SCRATCH"]
master, slave = pty.openpty()
child = subprocess.Popen([os.environ["M"], "/noheader", "/erase", "/dev/sr0"], stderr=slave,
                         stdin=subprocess.DEVNULL)
os.close(slave)
ledger = os.path.join(scratch, "drive", "ledger")
for _ in range(3000):
    if b"BLANK" in open(ledger, "rb").read():
        break
    time.sleep(0.01)
time.sleep(1.5)
child.send_signal(signal.SIGINT)
err = b""
while True:
    try:
        data = os.read(master, 65536)
    except OSError:  # every descriptor of the terminal is closed
        break
    if not data:
        break
    err += data
open(os.path.join(scratch, "err"), "wb").write(err)
status = child.wait()
sys.exit(128 - status if status < 0 else status)
EOF
)");
  std::string err = disc_contents::ReadFile(Scratch("err"));
  // It ends by the signal, once the drive is ready again.
  EXPECT_EQ("-erasing the disk\r\n", result.out) << err;
  EXPECT_EQ(128 + 2, result.exitCode) << err;
  EXPECT_NE(std::string::npos, err.find("Erasing: ")) << err;
  EXPECT_NE(std::string::npos, err.find("cannot be stopped halfway")) << err;
  std::vector<std::string> ledger = m_drive.Ledger();
  EXPECT_EQ(std::vector<std::string>(),
            emulated::MissingInOrder(ledger, {"BLANK type=1 immed=1", "TEST UNIT READY -> 2/04/07"}));
  auto busy = std::find(ledger.rbegin(), ledger.rend(), "TEST UNIT READY -> 2/04/07");
  EXPECT_NE(ledger.rbegin(), busy);
  EXPECT_NE(ledger.end(), std::find(busy.base(), ledger.end(), "TEST UNIT READY")) << "not waited for";
}

}  // namespace
}  // namespace e2e
