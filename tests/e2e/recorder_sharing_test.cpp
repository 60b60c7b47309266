// Two processes and one recorder: the lock between writers, and what an interrupted or killed write leaves.
#include <gtest/gtest.h>

#include "tests/e2e/e2e_fixture.h"

namespace e2e {
namespace {

using disc_contents::ReadFile;
using disc_contents::WriteFile;

class RecorderSharingTest : public BinaryTest {
 protected:
  RecorderSharingTest() {
    WriteFile(Scratch("big") / "big.bin", "");
    fs::resize_file(Scratch("big") / "big.bin", 512ull * 1024 * 1024);  // sparse: long enough to catch
    WriteFile(Scratch("small") / "small.txt", "small");
  }

  // Starts a write of the big folder and waits until it is writing (and so holds the recorder). A shell
  // starts background jobs with SIGINT ignored; signalDisposition is handed to env to set it otherwise.
  static std::string StartBigWrite(const std::string& signalDisposition = "--default-signal=INT") {
    return "env " + signalDisposition +
           " \"$M\" /noheader /write \"$SCRATCH/big\" V: > \"$SCRATCH/first\" & pid=$!\n" +
           std::string(kUntilWriting);
  }
};

TEST_F(RecorderSharingTest, ASecondWriterIsToldWhoHasTheLock) {
  platform::ProcessResult result =
      Shell(StartBigWrite() +
            "kill -STOP $pid\n"
            "\"$M\" /noheader /write \"$SCRATCH/small\" V: > \"$SCRATCH/second\"; "
            "echo second $?\n"
            "kill -CONT $pid; wait $pid; echo first $?");
  EXPECT_EQ("second 1\nfirst 0\n", result.out);
  EXPECT_EQ("Fatal Error: morvadyn has a lock on the drive\r\n" + std::string(kWriteFailed),
            ReadFile(Scratch("second")));
  EXPECT_EQ(kCompleteWrite, ReadFile(Scratch("first")));
}

TEST_F(RecorderSharingTest, AKilledWriterLeavesNoLockBehind) {
  platform::ProcessResult result = Shell(StartBigWrite() + "kill -KILL $pid; wait $pid\n");
  // The killed write left part of an image: the disc must be erased, and nothing stands in the way.
  CommandResult erase = Run({"/noheader", "/erase", "V:"});
  EXPECT_EQ("-erasing the disk\r\n-erase complete\r\n", erase.out);
  CommandResult write = Run({"/noheader", "/write", Scratch("small").string(), "V:"});
  EXPECT_EQ(kCompleteWrite, write.out);
}

TEST_F(RecorderSharingTest, AnInterruptedWriteEmptiesTheImageAndEndsByTheSignal) {
  struct Case {
    std::string signal;
    std::string disposition;  // for env
    std::string status;       // the shell's view of how the write ended
    std::string lines;        // what the write printed
    bool imageEmpty;
  } cases[] = {
      {"INT", "--default-signal=INT", "130\n", std::string(kImageLines) + "-Burning media...\r\n", true},
      {"TERM", "--default-signal=INT", "143\n", std::string(kImageLines) + "-Burning media...\r\n", true},
      // A signal the write was started to ignore (as nohup does) is ignored: the write completes.
      {"HUP", "--ignore-signal=HUP", "0\n", kCompleteWrite, false},
  };
  for (const Case& c : cases) {
    fs::remove(m_image);
    platform::ProcessResult result =
        Shell(StartBigWrite(c.disposition) + "kill -" + c.signal + " $pid; wait $pid; echo $?");
    EXPECT_EQ(c.status, result.out) << c.signal;
    EXPECT_EQ(c.lines, ReadFile(Scratch("first"))) << c.signal;
    EXPECT_EQ(c.imageEmpty, HoldsNoDisc(m_image)) << c.signal;
    // And the lock went with the process.
    fs::remove(m_image);
    EXPECT_EQ(kCompleteWrite, Run({"/noheader", "/write", Scratch("small").string(), "V:"}).out);
  }
}

TEST_F(RecorderSharingTest, EjectAndCloseTraySucceedOnImageFiles) {
  EXPECT_EQ("-ejecting the disk\r\n", Run({"/noheader", "/eject", "V:"}).out);
  CommandResult close = Run({"/noheader", "/close", "V:"});
  EXPECT_EQ("-closing the tray\r\n-tray closed\r\n", close.out);
  EXPECT_EQ(0, close.exitCode);
}

}  // namespace
}  // namespace e2e
