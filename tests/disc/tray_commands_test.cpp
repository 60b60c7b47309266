// The close-tray and eject commands: their lines and exit codes, whatever the tray call answers.
#include <functional>

#include "disc/commands.h"
#include "tests/disc/disc_fixture.h"

namespace {

struct TrayCase {
  const char* name;
  std::function<void(fake::World&)> setUp;
  std::vector<std::string> args;
  std::string out;
  int exitCode;
  const char* trayCall;  // the recorder call made once, or null when none may be made
};

void PrintTo(const TrayCase& row, std::ostream* os) { *os << row.name; }

const TrayCase kTrayCases[] = {
    // The tray closes: both lines.
    {"CloseTray",
     [](fake::World&) {},
     {"/close", "E:"},
     "-closing the tray\r\n-tray closed\r\n",
     0,
     "IDiscRecorder2::CloseTray"},
    // The tray cannot close: still both lines and success.
    {"CloseTrayFails",
     [](fake::World& w) {
       w.Inject({"IDiscRecorder2::CloseTray", E_FAIL});
     },
     {"/close", "E:"},
     "-closing the tray\r\n-tray closed\r\n",
     0,
     "IDiscRecorder2::CloseTray"},
    // The media is ejected: one line.
    {"Eject",
     [](fake::World&) {},
     {"/eject", "E:"},
     "-ejecting the disk\r\n",
     0,
     "IDiscRecorder2::EjectMedia"},
    // The eject fails: the same line and success.
    {"EjectFails",
     [](fake::World& w) {
       w.Inject({"IDiscRecorder2::EjectMedia", E_IMAPI_RECORDER_LOCKED});
     },
     {"/eject", "E:"},
     "-ejecting the disk\r\n",
     0,
     "IDiscRecorder2::EjectMedia"},
    // No drive after the option.
    {"CloseWithoutDrive",
     [](fake::World&) {},
     {"/close"},
     "-Fatal Error: No drive specified\r\n",
     1,
     nullptr},
    {"EjectWithoutDrive",
     [](fake::World&) {},
     {"/eject"},
     "-Fatal Error: No drive specified\r\n",
     1,
     nullptr},
    // A drive that is no recorder.
    {"EjectHardDisk",
     [](fake::World&) {},
     {"/eject", "C:"},
     "Fatal Error: (C:\\) is not a writeable drive\r\n",
     1,
     nullptr},
    // "/close" comes before "/eject" in the command table.
    {"CloseWinsOverEject",
     [](fake::World&) {},
     {"/eject", "E:", "/close", "E:"},
     "-closing the tray\r\n-tray closed\r\n",
     0,
     "IDiscRecorder2::CloseTray"},
};

class TrayCommandTest : public DriveETest, public ::testing::WithParamInterface<TrayCase> {};

TEST_P(TrayCommandTest, PrintsItsLinesAndExitCode) {
  GetParam().setUp(world);
  CommandResult result = Run(GetParam().args);
  EXPECT_EQ(GetParam().out, result.out);
  EXPECT_EQ(GetParam().exitCode, result.exitCode);
  EXPECT_EQ(GetParam().trayCall ? 1u : 0u,
            CountCalls("IDiscRecorder2::CloseTray") + CountCalls("IDiscRecorder2::EjectMedia"));
  if (GetParam().trayCall) {
    EXPECT_EQ(1u, CountCalls(GetParam().trayCall));
  }
  EXPECT_EQ(0u, CountCalls("IDiscRecorder2::AcquireExclusiveAccess"));
}

INSTANTIATE_TEST_SUITE_P(Tray, TrayCommandTest, ::testing::ValuesIn(kTrayCases),
                         [](const ::testing::TestParamInfo<TrayCase>& info) { return info.param.name; });

TEST_F(DriveETest, CloseAndEjectMoveTheTray) {
  Run({"/eject", "E:"});
  EXPECT_TRUE(driveE.trayOpen);
  Run({"/close", "E:"});
  EXPECT_FALSE(driveE.trayOpen);
}

}  // namespace
