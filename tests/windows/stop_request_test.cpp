// Ctrl+C from the console, sent as a user's key sends it (GenerateConsoleCtrlEvent), while the program is in
// the fake's calls: before the first sector the write does not start, during it the writer is cancelled
// from a progress event, an erase is waited for; each time the command ends by its normal road. The tests
// need a console, which a headless Wine lends only to a program started on a terminal (OnConsole).
#include <algorithm>
#include <string>

#include "disc/stop_requests.h"
#include "platform/fake/stderr_target.h"
#include "tests/disc/disc_fixture.h"

namespace {

const std::string kImage =
    "-Creating File System.\r\n-Setting volume label.\r\n-Chose media type: DVD+R\r\n"
    "-Adding files from the source folder to our burn task...\r\n";
const std::string kNotWritten = "Fatal Error: Could not write files to disc.\r\n";

// Presses Ctrl+C and waits until the program's handler, on a thread of the system's, has taken it. Only
// while the program watches: the system's own handler would end the test process.
void PressCtrlC() {
  ASSERT_TRUE(CStopWatch::Active());
  ASSERT_TRUE(GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0));
  for (int i = 0; i < 500 && !CStopWatch::Requested(); ++i) Sleep(10);
  ASSERT_TRUE(CStopWatch::Requested());
}

bool Holds(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

using StopOnConsoleTest = DriveETest;

// Whether standard error is the console or the null device, the write's events carry the cancel.
TEST_F(StopOnConsoleTest, CtrlCDuringTheWriteCancelsItAndTheCommandEndsByItsRoad) {
  world.OnCall("IDiscFormat2Data::Write", [] { PressCtrlC(); });
  for (auto kind : {platform::StderrTarget::kConsole, platform::StderrTarget::kNullDevice}) {
    SCOPED_TRACE(kind == platform::StderrTarget::kConsole ? "console" : "null device");
    size_t before = world.Calls().size();
    driveE = fake::Recorder{};
    driveE.uniqueId = "recorder-E";
    driveE.volumePaths = {"E:\\"};
    driveE.writeBlocks = true;
    platform::StderrTarget err(kind);
    CommandResult result = Run(kWriteToE);
    std::string shown = err.Finish();
    EXPECT_EQ(kImage + "-Burning media...\r\n" + kNotWritten, result.out);
    EXPECT_EQ(1, result.exitCode);
    auto calls = [&](const std::string& prefix) {
      return std::count_if(
          world.Calls().begin() + static_cast<long>(before), world.Calls().end(),
          [&](const std::string& call) { return call.compare(0, prefix.size(), prefix) == 0; });
    };
    EXPECT_EQ(1, calls("IDiscFormat2Data::CancelWrite"));
    EXPECT_EQ(1, calls("IConnectionPoint::Unadvise"));
    EXPECT_EQ(1, calls("IDiscRecorder2::ReleaseExclusiveAccess"));
    EXPECT_TRUE(driveE.burns.empty());
    EXPECT_FALSE(driveE.blank) << "the fake's disc holds part of the write";
    EXPECT_EQ("", driveE.lockOwner);
    if (kind == platform::StderrTarget::kConsole) {
      EXPECT_TRUE(Holds(shown, "Writing: ")) << shown;
      EXPECT_TRUE(Holds(shown, "morvadyn: stopping: the write is cancelled at the writer's next step"))
          << shown;
      // The progress line is cleared, and the reason is the last line, at its start.
      std::string last = "\rmorvadyn: the write was stopped: the disc holds part of it and may be unusable";
      EXPECT_TRUE(Holds(shown, last)) << shown;
      EXPECT_EQ("\n", shown.substr(shown.find(last) + last.size()));
    }
  }
}

TEST_F(StopOnConsoleTest, CtrlCBeforeTheFirstSectorLeavesTheDiscAsItWas) {
  world.OnCall("IFsiDirectoryItem::AddTree", [] { PressCtrlC(); });
  platform::StderrTarget err(platform::StderrTarget::kConsole);
  CommandResult result = Run(kWriteToE);
  std::string shown = err.Finish();
  EXPECT_EQ(kImage + kNotWritten, result.out);
  EXPECT_EQ(1, result.exitCode);
  EXPECT_EQ(0u, CountCalls("IDiscFormat2Data::Write"));
  EXPECT_EQ(1u, CountCalls("IDiscRecorder2::ReleaseExclusiveAccess"));
  EXPECT_TRUE(driveE.blank);
  EXPECT_TRUE(
      ReasonsMatch("morvadyn: stopping: the disc will not be written (Ctrl+C again ends at once)\n"
                   "morvadyn: stopped before writing: the disc is as it was\n",
                   shown));
}

TEST_F(StopOnConsoleTest, AnEraseCannotBeStoppedAndIsWaitedFor) {
  driveE.mediaType = IMAPI_MEDIA_TYPE_CDRW;
  driveE.blank = false;
  world.OnCall("IDiscFormat2Erase::EraseMedia", [] { PressCtrlC(); });
  platform::StderrTarget err(platform::StderrTarget::kConsole);
  CommandResult result = Run({"/erase", "E:"});
  std::string shown = err.Finish();
  EXPECT_EQ("-erasing the disk\r\n-erase complete\r\n", result.out);
  EXPECT_EQ(0, result.exitCode);
  EXPECT_TRUE(driveE.blank);
  EXPECT_TRUE(ReasonsMatch("morvadyn: an erase cannot be stopped: waiting for it to end\n", shown));
}

}  // namespace
