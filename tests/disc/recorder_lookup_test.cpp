// Recorder discovery through the commands: each fatal line of the lookup, and which recorder it picks.
#include "disc/recorder_lookup.h"

#include <algorithm>
#include <functional>

#include "platform/fake/stderr_capture.h"
#include "tests/disc/disc_fixture.h"

namespace {

struct LookupFailure {
  const char* name;
  std::function<void(fake::World&)> setUp;
  std::vector<std::string> args;
  std::string out;
  bool withDriveE = true;  // a recorder at E: besides what setUp adds
};

void PrintTo(const LookupFailure& row, std::ostream* os) { *os << row.name; }

const std::string kInitLine = "Fatal Error: Could not init the DVD/CD Burning subsystem: ";

const LookupFailure kLookupFailures[] = {
    // Nothing after the option: no drive to look for.
    {"EmptyDrive", [](fake::World&) {}, {"/eject"}, "-Fatal Error: No drive specified\r\n"},
    // The enumerator cannot be made; the code is written in signed decimal.
    {"EnumeratorNotCreated",
     [](fake::World& w) {
       w.Inject({"CoCreateInstance(MsftDiscMaster2)", E_FAIL});
     },
     {"/eject", "E:"},
     kInitLine + "Could not init IDiscMaster2 - Error: -2147467259\r\n"},
    // The enumerator's creation succeeds without an object: reported as an invalid pointer.
    {"EnumeratorCreatedWithoutObject",
     [](fake::World& w) {
       w.Inject({"CoCreateInstance(MsftDiscMaster2)", S_OK});
     },
     {"/eject", "E:"},
     kInitLine + "Could not init IDiscMaster2 - Error: -2147467261\r\n"},
    // The environment query itself fails.
    {"EnvironmentQueryFails",
     [](fake::World& w) {
       w.Inject({"IDiscMaster2::get_IsSupportedEnvironment", E_ACCESSDENIED});
     },
     {"/close", "E:"},
     kInitLine + "IDiscMaster2->get_IsSupportedEnvironment failed! - Error: -2147024891\r\n"},
    // The platform finds no usable recorder.
    {"EnvironmentUnsupported",
     [](fake::World& w) { w.SetEnvironmentSupported(false); },
     {"/erase", "E:"},
     kInitLine + "There are no detected drives that are writeable\r\n"},
    // A usable environment that lists no recorders.
    {"NoRecorders",
     [](fake::World& w) { w.SetEnvironmentSupported(true); },
     {"/eject", "E:"},
     "Fatal Error: Could not find any recording devices\r\n",
     false},
    // The count query fails: reported as no recorders.
    {"CountFails",
     [](fake::World& w) {
       w.Inject({"IDiscMaster2::get_Count", E_FAIL});
     },
     {"/eject", "E:"},
     "Fatal Error: Could not find any recording devices\r\n"},
    // A hard disk's drive: no recorder lists it; the line shows the backslash added.
    {"NotARecorder",
     [](fake::World&) {},
     {"/eject", "C:"},
     "Fatal Error: (C:\\) is not a writeable drive\r\n"},
    // No colon: matches nothing.
    // A recorder without volume paths matches nothing.
    {"RecorderWithoutPaths",
     [](fake::World& w) { w.AddRecorder("recorder-0", {}); },
     {"/eject", "E:"},
     "Fatal Error: (E:\\) is not a writeable drive\r\n",
     false},
    // get_Item fails: the empty id opens no recorder, which is passed over.
    {"UniqueIdUnreadable",
     [](fake::World& w) {
       w.Inject({"IDiscMaster2::get_Item", E_FAIL});
     },
     {"/eject", "E:"},
     "Fatal Error: (E:\\) is not a writeable drive\r\n"},
};

class LookupFailureTest : public DiscTest, public ::testing::WithParamInterface<LookupFailure> {};

TEST_P(LookupFailureTest, PrintsOneFatalLineAndExitsWithOne) {
  if (GetParam().withDriveE) world.AddRecorder("recorder-E", {"E:\\"});
  GetParam().setUp(world);
  CommandResult result = Run(GetParam().args);
  EXPECT_EQ(GetParam().out, result.out);
  EXPECT_EQ(1, result.exitCode);
}

INSTANTIATE_TEST_SUITE_P(Discovery, LookupFailureTest, ::testing::ValuesIn(kLookupFailures),
                         [](const ::testing::TestParamInfo<LookupFailure>& info) { return info.param.name; });

TEST_F(DiscTest, EmptyDriveMakesNoPlatformCall) {
  world.AddRecorder("recorder-E", {"E:\\"});
  EXPECT_EQ("-Fatal Error: No drive specified\r\n", Run({"/close"}).out);
  EXPECT_EQ(std::vector<std::string>{}, world.Calls());
}

TEST_F(DiscTest, WithoutDiscClassesTheCreationFailureIsReported) {
  platform::ScopedClassRegistration registration;
  registration.Clear();
  CommandResult result = Run({"/eject", "E:"});
  EXPECT_EQ(
      "Fatal Error: Could not init the DVD/CD Burning subsystem: Could not init IDiscMaster2 - Error: "
      "-2147221164\r\n",
      result.out);
  EXPECT_EQ(1, result.exitCode);
}

TEST_F(DiscTest, DriveMatchIgnoresAsciiCaseAndTrailingBackslash) {
  fake::Recorder& recorder = world.AddRecorder("recorder-E", {"E:\\"});
  for (const char* drive : {"E:", "e:", "E:\\", "e:\\"}) {
    SCOPED_TRACE(drive);
    recorder.trayOpen = false;
    CommandResult result = Run({"/eject", drive});
    EXPECT_EQ("-ejecting the disk\r\n", result.out);
    EXPECT_EQ(0, result.exitCode);
    EXPECT_TRUE(recorder.trayOpen);
  }
}

// On the system's paths "E", "E:/" and "\\.\E:" name drive E: as "E:" does; elsewhere a drive is what the
// recorders list, and the fatal line shows it as typed.
TEST_F(DiscTest, DriveFormsOfTheSystemsPaths) {
  fake::Recorder& recorder = world.AddRecorder("recorder-E", {"E:\\", "C:\\mnt\\disc\\"});
  const struct {
    const char* drive;
    const char* notFound;  // where the forms are not the system's
  } kRows[] = {
      {"E", "Fatal Error: (E\\) is not a writeable drive\r\n"},
      {"e:/", "Fatal Error: (e:/\\) is not a writeable drive\r\n"},
      {"\\\\.\\E:", "Fatal Error: (\\\\.\\E:\\) is not a writeable drive\r\n"},
      {"C:/mnt/disc", "Fatal Error: (C:/mnt/disc\\) is not a writeable drive\r\n"},
  };
  for (const auto& row : kRows) {
    SCOPED_TRACE(row.drive);
    recorder.trayOpen = false;
    std::string err;
    CommandResult result = Run({"/eject", row.drive}, &err);
    EXPECT_EQ(platform::kWindowsPaths ? "-ejecting the disk\r\n" : row.notFound, result.out);
    EXPECT_EQ(platform::kWindowsPaths, recorder.trayOpen);
  }
}

// A recorder that another program holds may not give its names: it is kept and its owner named, where it
// can be the drive asked for; a drive the system knows as another kind is no recorder all the same.
TEST_F(DiscTest, ARecorderHeldByAnotherProgramIsTakenForTheDrive) {
  fake::Recorder& held = world.AddRecorder("recorder-E", {"E:\\"});
  world.AddRecorder("recorder-F", {"F:\\"});
  held.lockOwner = "Other Burner";
  world.Inject({"IDiscRecorder2::get_VolumePathNames", E_IMAPI_RECORDER_LOCKED});
  std::string err;
  CommandResult result = Run({"/write", "{src}", "E:"}, &err);
  EXPECT_EQ(
      "Fatal Error: Other Burner has a lock on the drive\r\nFatal Error: Could not write files to disc.\r\n",
      result.out);
  EXPECT_EQ(1, result.exitCode);
  EXPECT_TRUE(
      ReasonsMatch("morvadyn: no recorder answers to E:\\ but one that Other Burner holds and that would "
                   "not give its names: taking it for E:\\\n",
                   err));
#ifdef _WIN32
  world.Inject({"IDiscRecorder2::get_VolumePathNames", E_IMAPI_RECORDER_LOCKED, 3});
  result = Run({"/eject", "C:"}, &err);
  EXPECT_EQ("Fatal Error: (C:\\) is not a writeable drive\r\n", result.out);
  EXPECT_TRUE(
      ReasonsMatch("morvadyn: no recorder answers to C:\\; the recorders answer to F:\\; a recorder that "
                   "Other Burner holds would not give its names\n",
                   err));
#endif
}

TEST_F(DiscTest, DriveIsComparedWithEveryPathOfEveryRecorder) {
  fake::Recorder& first = world.AddRecorder("recorder-1", {"D:\\", "F:\\"});
  fake::Recorder& second = world.AddRecorder("recorder-2", {"G:\\", "C:\\mnt\\disc\\"});
  EXPECT_EQ(0, Run({"/eject", "f:"}).exitCode);
  EXPECT_TRUE(first.trayOpen);
  EXPECT_EQ(0, Run({"/eject", "C:\\MNT\\disc"}).exitCode);  // a mounted folder, given in full
  EXPECT_TRUE(second.trayOpen);
}

TEST_F(DiscTest, FirstRecorderListingTheDriveWins) {
  fake::Recorder& first = world.AddRecorder("recorder-1", {"E:\\"});
  fake::Recorder& second = world.AddRecorder("recorder-2", {"E:\\"});
  EXPECT_EQ(0, Run({"/eject", "E:"}).exitCode);
  EXPECT_TRUE(first.trayOpen);
  EXPECT_FALSE(second.trayOpen);
}

// A recorder that cannot be opened is passed over without a word; the next one is still found.
TEST_F(DiscTest, RecorderThatFailsToOpenIsSkippedSilently) {
  for (const char* method : {"CoCreateInstance(MsftDiscRecorder2)", "IDiscRecorder2::InitializeDiscRecorder",
                             "IDiscRecorder2::get_VolumePathNames"}) {
    SCOPED_TRACE(method);
    fake::World local;
    fake::Recorder& first = local.AddRecorder("recorder-1", {"E:\\"});
    fake::Recorder& second = local.AddRecorder("recorder-2", {"E:\\"});
    local.Inject({method, E_FAIL});
    CommandResult result = Run({"/eject", "E:"});
    EXPECT_EQ("-ejecting the disk\r\n", result.out);
    EXPECT_EQ(0, result.exitCode);
    EXPECT_FALSE(first.trayOpen);
    EXPECT_TRUE(second.trayOpen);
    EXPECT_EQ(std::vector<std::string>{}, local.LiveObjects());
  }
}

// A drive no recorder answers to: standard output keeps the system's line, and one line on standard error
// gives the names of the recorders it was compared with, so the user sees which would have worked.
TEST_F(DiscTest, AnUnknownDriveIsShownBesideTheRecordersThatExist) {
  struct Case {
    const char* name;
    std::function<void(fake::World&)> setUp;
    std::string reason;
  } cases[] = {
      {"every name of every recorder",
       [](fake::World& w) {
         w.AddRecorder("recorder-1", {"D:\\", "F:\\"});
         w.AddRecorder("recorder-2", {"G:\\"});
         w.AddRecorder("recorder-3", {});  // no name to show
       },
       "the recorders answer to D:\\ or F:\\; G:\\"},
      {"a recorder that does not open is not shown",
       [](fake::World& w) {
         w.AddRecorder("recorder-1", {"D:\\"});
         w.AddRecorder("recorder-2", {"G:\\"});
         w.Inject({"IDiscRecorder2::InitializeDiscRecorder", E_FAIL});
       },
       "the recorders answer to G:\\"},
      {"none to show", [](fake::World& w) { w.AddRecorder("recorder-1", {}); },
       "no recorder could be opened or has a name"},
      {"a few of many",
       [](fake::World& w) {
         for (char letter = 'D'; letter <= 'O'; ++letter)
           w.AddRecorder(std::string("recorder-") + letter, {std::string(1, letter) + ":\\"});
       },
       "the recorders answer to D:\\; E:\\; F:\\; G:\\; H:\\; I:\\; J:\\; K:\\; and 4 more"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fake::World local;
    c.setUp(local);
    platform::StderrCapture err(false);
    CommandResult result = Run({"/eject", "W:"});
    std::string reason = err.Finish();
    reason.erase(std::remove(reason.begin(), reason.end(), '\r'), reason.end());
    EXPECT_EQ("Fatal Error: (W:\\) is not a writeable drive\r\n", result.out);
    EXPECT_EQ(1, result.exitCode);
    EXPECT_EQ("morvadyn: no recorder answers to W:\\; " + c.reason + "\n", reason);
    EXPECT_EQ(std::vector<std::string>{}, local.LiveObjects());
  }
}

// A drive that no listed recorder answers to is asked of the platform as a recorder's own id (on Linux an
// image file's path), after the names and only when the enumerator exists; a drive that is no id either
// keeps the lines of today.
TEST_F(DiscTest, ADriveNoRecorderAnswersToIsTriedAsARecordersId) {
  struct Case {
    const char* name;
    std::function<void(fake::World&)> setUp;
    std::string drive;
    std::string out;
    int opened;  // the world's recorder whose tray the eject opened; -1 none
  } cases[] = {
      {"an id beside listed recorders",
       [](fake::World& w) {
         w.AddRecorder("recorder-E", {"E:\\"});
         w.AddRecorder("/discs/x.iso", {"/discs/x.iso\\"}).listed = false;
       },
       "/discs/x.iso", "-ejecting the disk\r\n", 1},
      {"an id where none is listed",
       [](fake::World& w) { w.AddRecorder("/discs/x.iso", {"/discs/x.iso\\"}).listed = false; },
       "/discs/x.iso", "-ejecting the disk\r\n", 0},
      {"a listed name comes first",
       [](fake::World& w) {
         w.AddRecorder("X:", {}).listed = false;
         w.AddRecorder("recorder-X", {"X:\\"});
       },
       "X:", "-ejecting the disk\r\n", 1},
      {"no id either", [](fake::World& w) { w.AddRecorder("recorder-E", {"E:\\"}); },
       "W:", "Fatal Error: (W:\\) is not a writeable drive\r\n", -1},
      {"no id where none is listed", [](fake::World&) {},
       "W:", kInitLine + "There are no detected drives that are writeable\r\n", -1},
      {"no enumerator: no id is asked",
       [](fake::World& w) {
         w.AddRecorder("/discs/x.iso", {}).listed = false;
         w.Inject({"CoCreateInstance(MsftDiscMaster2)", E_FAIL});
       },
       "/discs/x.iso", kInitLine + "Could not init IDiscMaster2 - Error: -2147467259\r\n", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fake::World local;
    c.setUp(local);
    platform::StderrCapture err(false);
    CommandResult result = Run({"/eject", c.drive});
    err.Finish();
    EXPECT_EQ(c.out, result.out);
    EXPECT_EQ(c.opened >= 0 ? 0 : 1, result.exitCode);
    for (size_t i = 0; i < local.Recorders().size(); ++i)
      EXPECT_EQ(static_cast<int>(i) == c.opened, local.RecorderAt(i).trayOpen) << i;
    EXPECT_EQ(std::vector<std::string>{}, local.LiveObjects());
  }
}

TEST_F(DiscTest, EnumeratorIsReleasedBeforeTheRecorderIsUsed) {
  world.AddRecorder("recorder-E", {"E:\\"});
  Run({"/eject", "E:"});
  int masterReleased = world.IndexOfCall("IDiscMaster2::Release");
  ASSERT_NE(-1, masterReleased);
  EXPECT_LT(masterReleased, world.IndexOfCall("IDiscRecorder2::EjectMedia"));
}

}  // namespace
