// The erase: its lines for each failure, the message table, and the recorder without a platform object.
#include "disc/erase.h"

#include <functional>

#include "disc/commands.h"
#include "tests/disc/disc_fixture.h"

namespace {

struct EraseCase {
  const char* name;
  std::function<void(fake::World&, fake::Recorder&)> setUp;
  std::vector<std::string> args;
  std::string out;
  int exitCode;
  std::string reason;  // standard error: a line of ClassReason ("" for none)
};

void PrintTo(const EraseCase& row, std::ostream* os) { *os << row.name; }

const std::string kErasing = "-erasing the disk\r\n";

const EraseCase kEraseCases[] = {
    // Rewritable media is erased.
    {"Success",
     [](fake::World&, fake::Recorder& r) { r.mediaType = IMAPI_MEDIA_TYPE_CDRW; },
     {"/erase", "E:"},
     kErasing + "-erase complete\r\n",
     0,
     ""},
    // No drive: only the lookup's line.
    {"NoDrive",
     [](fake::World&, fake::Recorder&) {},
     {"/erase"},
     "-Fatal Error: No drive specified\r\n",
     1,
     ""},
    // The eraser cannot be created; the fatal line has no line end.
    {"EraserNotCreated",
     [](fake::World& w, fake::Recorder&) {
       w.Inject({"CoCreateInstance(MsftDiscFormat2Erase)", E_OUTOFMEMORY});
     },
     {"/erase", "E:"},
     kErasing + "Fatal Error: Failed to allocate the required memory",
     1,
     ClassReason("the eraser cannot be made: {system} (0x8007000E)")},
    // The eraser's creation succeeds without an object: an invalid pointer, not a finished erase.
    {"EraserCreatedWithoutObject",
     [](fake::World& w, fake::Recorder&) {
       w.Inject({"CoCreateInstance(MsftDiscFormat2Erase)", S_OK});
     },
     {"/erase", "E:"},
     kErasing + "Fatal Error: Pointer is not valid",
     1,
     ClassReason("the eraser cannot be made: {system} (0x80004003)")},
    // put_Recorder fails.
    {"PutRecorderFails",
     [](fake::World& w, fake::Recorder&) {
       w.Inject({"IDiscFormat2Erase::put_Recorder", E_FAIL});
     },
     {"/erase", "E:"},
     kErasing + "Fatal Error: Unspecified failure",
     1,
     ClassReason("the eraser does not take the recorder: {system} (0x80004005)")},
    // EraseMedia fails with a code of the table.
    {"EraseTimesOut",
     [](fake::World& w, fake::Recorder&) {
       w.Inject({"IDiscFormat2Erase::EraseMedia", E_IMAPI_ERASE_TOOK_LONGER_THAN_ONE_HOUR});
     },
     {"/erase", "E:"},
     kErasing + "Fatal Error: The drive did not complete the erase in one hour",
     1,
     ClassReason("the disc was not erased: the drive did not finish the erase within an hour (a bad disc "
                 "gives this too) (0x80AA0906)")},
    // A code outside the table.
    {"UnknownCode",
     [](fake::World& w, fake::Recorder&) {
       w.Inject({"IDiscFormat2Erase::EraseMedia", E_ACCESSDENIED});
     },
     {"/erase", "E:"},
     kErasing + "Fatal Error: Could not erase the disk (Is it read only?)",
     1,
     ClassReason("the disc was not erased: {system} (0x80070005)")},
    // Write-once media cannot be erased.
    {"WriteOnceMedia",
     [](fake::World&, fake::Recorder& r) { r.mediaType = IMAPI_MEDIA_TYPE_DVDPLUSR; },
     {"/erase", "E:"},
     kErasing + "Fatal Error: The current media type is unsupported",
     1,
     ClassReason("the disc was not erased: the eraser does not erase this kind of disc (0xC0AA0909)")},
    // Another program holds the recorder: the erase is attempted and the platform refuses.
    {"LockedByAnotherProgram",
     [](fake::World&, fake::Recorder& r) {
       r.mediaType = IMAPI_MEDIA_TYPE_DVDPLUSRW;
       r.lockOwner = "Other Burner";
     },
     {"/erase", "E:"},
     kErasing + "Fatal Error: The device has been exclusively locked",
     1,
     ClassReason("the disc was not erased: another program holds the recorder locked (0xC0AA0210)")},
    // The eraser is told who erases, as the data writer is; a refused name stops the erase.
    {"ClientNameRefused",
     [](fake::World& w, fake::Recorder&) {
       w.Inject({"IDiscFormat2Erase::put_ClientName", E_IMAPI_ERASE_CLIENT_NAME_IS_NOT_VALID});
     },
     {"/erase", "E:"},
     kErasing + "Fatal Error: Could not erase the disk (Is it read only?)",
     1,
     ClassReason("the eraser refuses the client name morvadyn: the client name is not valid (0xC0AA090B)")},
    // An eraser that takes no name (Linux's) erases all the same.
    {"ClientNameNotTaken",
     [](fake::World& w, fake::Recorder& r) {
       r.mediaType = IMAPI_MEDIA_TYPE_CDRW;
       w.Inject({"IDiscFormat2Erase::put_ClientName", E_NOTIMPL});
     },
     {"/erase", "E:"},
     kErasing + "-erase complete\r\n",
     0,
     ""},
    // "/write" comes first in the command table.
    {"WriteWinsOverErase",
     [](fake::World&, fake::Recorder&) {},
     {"/erase", "E:", "/write", "{src}", "C:"},
     "Fatal Error: (C:\\) is not a writeable drive\r\n",
     1,
     "morvadyn: no recorder answers to C:\\; the recorders answer to E:\\\n"},
};

class EraseCommandTest : public DriveETest, public ::testing::WithParamInterface<EraseCase> {};

TEST_P(EraseCommandTest, PrintsItsLinesAndExitCode) {
  driveE.blank = false;
  driveE.burns.push_back({});
  GetParam().setUp(world, driveE);
  std::string err;
  CommandResult result = Run(GetParam().args, &err);
  EXPECT_EQ(GetParam().out, result.out);
  EXPECT_TRUE(ReasonsMatch(GetParam().reason, err));
  EXPECT_EQ(GetParam().exitCode, result.exitCode);
  EXPECT_EQ(GetParam().exitCode == 0, driveE.blank);
  EXPECT_EQ(0u, CountCalls("IDiscRecorder2::AcquireExclusiveAccess"));  // an erase takes no lock
}

INSTANTIATE_TEST_SUITE_P(Erase, EraseCommandTest, ::testing::ValuesIn(kEraseCases),
                         [](const ::testing::TestParamInfo<EraseCase>& info) { return info.param.name; });

TEST_F(DriveETest, TheEraserIsToldWhoErases) {
  driveE.mediaType = IMAPI_MEDIA_TYPE_DVDDASHRW;
  ASSERT_EQ(0, Run({"/erase", "E:"}).exitCode);
  EXPECT_EQ("morvadyn", driveE.eraserClientName);
  EXPECT_LT(world.IndexOfCall("IDiscFormat2Erase::put_ClientName(morvadyn)"),
            world.IndexOfCall("IDiscFormat2Erase::EraseMedia"));
}

TEST_F(DiscTest, EraseDiscWithoutPlatformRecorderFailsAndCreatesNothing) {
  CDiscRecorder recorder;
  recorder.m_hrLast = S_FALSE;
  EXPECT_EQ(E_POINTER, EraseDisc(recorder));
  EXPECT_EQ(S_FALSE, recorder.m_hrLast);
  EXPECT_EQ(std::vector<std::string>{}, world.Calls());
}

TEST(ImapiErrorTextTest, MapsEachKnownCodeAndFallsBackForOthers) {
  const struct {
    uint32_t code;
    const char* text;
  } kRows[] = {
      {0x80004003, "Pointer is not valid"},
      {0x80004005, "Unspecified failure"},
      {0x8007000E, "Failed to allocate the required memory"},
      {0x80AA0906, "The drive did not complete the erase in one hour"},
      {0x80AA0908, "The drive returned an error"},
      {0xC0AA0201, "The device reported that the requested mode page"},
      {0xC0AA0202, "There is no media in the device"},
      {0xC0AA0203, "The media is not compatible or of unknown physical format"},
      {0xC0AA0204, "The media is inserted upside down"},
      {0xC0AA0205, "The drive reported that it is getting ready. Please try the request again later"},
      {0xC0AA0206, "The media is currently being formatted"},
      {0xC0AA0207, "The drive reported that it is performing a long-running operation"},
      {0xC0AA0208, "The drive reported that the parameters were not supported"},
      {0xC0AA0209, "The drive reported that the media is write protected"},
      {0xC0AA020D, "The device failed to accept the command within the timeout period"},
      {0xC0AA020E, "The DVD structure is not present"},
      {0xC0AA020F, "The media's speed is incompatible with the device"},
      {0xC0AA0210, "The device has been exclusively locked"},
      {0xC0AA02FF, "The device reported unexpected or invalid data for a command"},
      {0xC0AA0300, "The write failed because the drive did not receive data quickly enough"},
      {0xC0AA0909, "The current media type is unsupported"},
      // Codes outside the table, including success and a neighbour of a known code.
      {0x00000000, "Could not erase the disk (Is it read only?)"},
      {0x80070005, "Could not erase the disk (Is it read only?)"},
      {0xC0AA020A, "Could not erase the disk (Is it read only?)"},
  };
  for (const auto& row : kRows)
    EXPECT_STREQ(row.text, ImapiErrorText(MakeResult(row.code)).GetText()) << row.code;
}

}  // namespace
