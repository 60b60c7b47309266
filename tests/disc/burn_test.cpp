// The write command: its lines and exit code at every step that can fail, exclusive access, the
// force-close flag, and what reaches the disc.
#include "disc/burn.h"

#include <functional>

#include "disc/commands.h"
#include "tests/disc/disc_fixture.h"

namespace {

struct WriteCase {
  const char* name;
  std::function<void(fake::World&, fake::Recorder&)> setUp;
  std::vector<std::string> args;
  std::string out;
  int exitCode;
  bool lockTaken;  // exclusive access was taken, so it must be given back
};

void PrintTo(const WriteCase& row, std::ostream* os) { *os << row.name; }

const std::vector<std::string> kWrite = {"/write", "{src}", "E:", "/vol", "Backup"};
const std::string kCreating = "-Creating File System.\r\n-Setting volume label.\r\n";
const std::string kAdding = "-Adding files from the source folder to our burn task...\r\n";
const std::string kImage = kCreating + "-Chose media type: DVD+R\r\n" + kAdding;
const std::string kBurned = "-Burning media...\r\n-Finalizing Session...\r\nBurn Complete!\r\n";
const std::string kNotWritten = "Fatal Error: Could not write files to disc.\r\n";

void Nothing(fake::World&, fake::Recorder&) {}

std::function<void(fake::World&, fake::Recorder&)> Fail(const char* method, HRESULT code = E_FAIL) {
  return [method, code](fake::World& w, fake::Recorder&) { w.Inject({method, code}); };
}

const WriteCase kWriteCases[] = {
    // The whole road of a write.
    {"Success", Nothing, kWrite, kImage + kBurned, 0, true},
    // A label that cleans to nothing ends the command before anything else.
    {"LabelRejected",
     Nothing,
     {"/write", "{src}", "E:", "/vol", "***"},
     "Fatal Error: Volume label provided is invalid or missing\r\n",
     1,
     false},
    // No recorder for the drive: the lookup's line only.
    {"NoRecorder",
     Nothing,
     {"/write", "{src}", "C:", "/vol", "Backup"},
     "Fatal Error: (C:\\) is not a writeable drive\r\n",
     1,
     false},
    // "/write" with one argument: the drive is empty.
    {"OneArgument",
     Nothing,
     {"/vol", "Backup", "/write", "{src}"},
     "-Fatal Error: No drive specified\r\n",
     1,
     false},
    // Another program holds the recorder: its name is shown.
    {"LockedByAnotherProgram", [](fake::World&, fake::Recorder& r) { r.lockOwner = "Other Burner"; }, kWrite,
     "Fatal Error: Other Burner has a lock on the drive\r\n" + kNotWritten, 1, false},
    // The lock is refused and the owner cannot be read: the name is empty.
    {"LockOwnerUnreadable",
     [](fake::World& w, fake::Recorder&) {
       w.Inject({"IDiscRecorder2::AcquireExclusiveAccess", E_IMAPI_RECORDER_LOCKED});
       w.Inject({"IDiscRecorder2::get_ExclusiveAccessOwner", E_FAIL});
     },
     kWrite, "Fatal Error:  has a lock on the drive\r\n" + kNotWritten, 1, false},
    // The data writer cannot be prepared: only the handler's line.
    {"WriterNotCreated", Fail("CoCreateInstance(MsftDiscFormat2Data)"), kWrite, kNotWritten, 1, true},
    {"WriterCreatedWithoutObject", Fail("CoCreateInstance(MsftDiscFormat2Data)", S_OK), kWrite, kNotWritten,
     1, true},
    {"RecorderNotSupported", [](fake::World&, fake::Recorder& r) { r.supported = false; }, kWrite,
     kNotWritten, 1, true},
    {"PutRecorderFails", Fail("IDiscFormat2Data::put_Recorder"), kWrite, kNotWritten, 1, true},
    {"PutClientNameFails", Fail("IDiscFormat2Data::put_ClientName"), kWrite, kNotWritten, 1, true},
    {"SupportedMediaTypesFail", Fail("IDiscFormat2Data::get_SupportedMediaTypes"), kWrite, kNotWritten, 1,
     true},
    // The image builder cannot be created: its line has no line end.
    {"BuilderNotCreated", Fail("CoCreateInstance(MsftFileSystemImage)", REGDB_E_CLASSNOTREG), kWrite,
     "Fatal Error: Could not create image to burn." + kNotWritten, 1, true},
    {"BuilderCreatedWithoutObject", Fail("CoCreateInstance(MsftFileSystemImage)", S_OK), kWrite,
     "Fatal Error: Could not create image to burn." + kNotWritten, 1, true},
    // The root cannot be had: the adding line still shows.
    {"RootFails", Fail("IFileSystemImage::get_Root"), kWrite,
     kImage + "Fatal Error: Could not get image root\r\n" + kNotWritten, 1, true},
    // The source folder does not exist.
    {"FolderMissing",
     Nothing,
     {"/write", "{src}/missing", "E:", "/vol", "Backup"},
     kImage + "Fatal Error: Directory not found\r\n" + kNotWritten,
     1,
     true},
    // A folder-adding code outside the table: the prefix and the line end only.
    {"AddTreeUnknownCode", Fail("IFsiDirectoryItem::AddTree"), kWrite,
     kImage + "Fatal Error: \r\n" + kNotWritten, 1, true},
    {"AddTreeFileUnreadable", Fail("IFsiDirectoryItem::AddTree", IMAPI_E_DATA_STREAM_CREATE_FAILURE), kWrite,
     kImage + "Fatal Error: Directory read access denied\r\n" + kNotWritten, 1, true},
    {"ResultImageFails", Fail("IFileSystemImage::CreateResultImage"), kWrite,
     kImage + "Fatal Error: Could not create burn image\r\n" + kNotWritten, 1, true},
    {"StreamFails", Fail("IFileSystemImageResult::get_ImageStream"), kWrite,
     kImage + "Fatal Error: Unable to get stream\r\n" + kNotWritten, 1, true},
    // The platform refuses media that already holds data.
    {"MediaNotBlank", [](fake::World&, fake::Recorder& r) { r.blank = false; }, kWrite,
     kImage + "-Burning media...\r\n" + kNotWritten, 1, true},
    // The recording itself fails.
    {"WriteFails", Fail("IDiscFormat2Data::Write", E_IMAPI_LOSS_OF_STREAMING), kWrite,
     kImage + "-Burning media...\r\n" + kNotWritten, 1, true},
    // Failures that do not stop the sequence: media type, force-close flag, giving back the lock.
    {"MediaTypeUnknown", Fail("IDiscFormat2Data::get_CurrentPhysicalMediaType"), kWrite,
     kCreating + "-Chose media type: Unknown Media Type\r\n" + kAdding + kBurned, 0, true},
    {"ForceCloseRefused", Fail("IDiscFormat2Data::put_ForceMediaToBeClosed"), kWrite, kImage + kBurned, 0,
     true},
    {"ReleaseOfLockFails", Fail("IDiscRecorder2::ReleaseExclusiveAccess"), kWrite, kImage + kBurned, 0, true},
    // The media type reaches the progress line.
    {"BluRay", [](fake::World&, fake::Recorder& r) { r.mediaType = IMAPI_MEDIA_TYPE_BDR; }, kWrite,
     kCreating + "-Chose media type: Blu-ray media\r\n" + kAdding + kBurned, 0, true},
};

class WriteCommandTest : public DriveETest, public ::testing::WithParamInterface<WriteCase> {};

TEST_P(WriteCommandTest, PrintsItsLinesAndGivesBackWhatItTook) {
  GetParam().setUp(world, driveE);
  CommandResult result = Run(GetParam().args);
  EXPECT_EQ(GetParam().out, result.out);
  EXPECT_EQ(GetParam().exitCode, result.exitCode);
  EXPECT_EQ(GetParam().exitCode == 0 ? 1u : 0u, driveE.burns.size());

  EXPECT_EQ(GetParam().lockTaken ? 1u : 0u, CountCalls("IDiscRecorder2::ReleaseExclusiveAccess"));
  if (GetParam().lockTaken) {
    EXPECT_LT(world.IndexOfCall("IDiscRecorder2::AcquireExclusiveAccess"),
              world.IndexOfCall("IDiscRecorder2::ReleaseExclusiveAccess"));
    EXPECT_EQ("", driveE.lockOwner);
  }
}

INSTANTIATE_TEST_SUITE_P(Write, WriteCommandTest, ::testing::ValuesIn(kWriteCases),
                         [](const ::testing::TestParamInfo<WriteCase>& info) { return info.param.name; });

TEST_F(DriveETest, WriteBurnsTheFolderContentsUnderTheLabel) {
  ASSERT_EQ(0, Run(kWrite).exitCode);
  ASSERT_EQ(1u, driveE.burns.size());
  const fake::Burn& burn = driveE.burns[0];
  EXPECT_EQ(Source(), burn.image.folder);
  EXPECT_FALSE(burn.image.includeBase);
  EXPECT_EQ("BACKUP", burn.image.volumeName);
  EXPECT_EQ(FsiFileSystemISO9660 | FsiFileSystemJoliet, burn.image.fileSystems);
  EXPECT_EQ(IMAPI_MEDIA_TYPE_DVDPLUSR, burn.image.mediaType);
  EXPECT_EQ("morvadyn", burn.clientName);
  EXPECT_FALSE(driveE.blank);
  EXPECT_EQ(1u, CountCalls("IDiscRecorder2::AcquireExclusiveAccess(true,morvadyn)"));
}

TEST_F(DriveETest, ImageObjectsAreReleasedBuilderResultRootBeforeTheWrite) {
  ASSERT_EQ(0, Run(kWrite).exitCode);
  int builder = world.IndexOfCall("IFileSystemImage::Release");
  int result = world.IndexOfCall("IFileSystemImageResult::Release");
  int root = world.IndexOfCall("IFsiDirectoryItem::Release");
  int write = world.IndexOfCall("IDiscFormat2Data::Write");
  ASSERT_NE(-1, builder);
  EXPECT_LT(builder, result);
  EXPECT_LT(result, root);
  EXPECT_LT(root, write);
  // The stream goes after the write, then the lock, then the data writer.
  EXPECT_LT(write, world.IndexOfCall("IStream::Release"));
  EXPECT_LT(world.IndexOfCall("IStream::Release"),
            world.IndexOfCall("IDiscRecorder2::ReleaseExclusiveAccess"));
  EXPECT_LT(world.IndexOfCall("IDiscRecorder2::ReleaseExclusiveAccess"),
            world.IndexOfCall("IDiscFormat2Data::Release"));
}

TEST_F(DriveETest, ForceCloseFlagIsAlwaysSentAndFollowsFinalize) {
  const struct {
    std::vector<std::string> args;
    bool closed;
  } kRows[] = {
      {kWrite, false},                                                   // no "/finalize": explicit false
      {{"/finalize", "/write", "{src}", "E:", "/vol", "Backup"}, true},  // before "/write"
      {{"/write", "{src}", "E:", "/vol", "Backup", "/FINALIZE"}, true},  // after, in any case
  };
  for (const auto& row : kRows) {
    SCOPED_TRACE(row.closed);
    driveE.blank = true;
    driveE.burns.clear();
    size_t before = world.Calls().size();
    ASSERT_EQ(0, Run(row.args).exitCode);
    std::vector<std::string> calls(world.Calls().begin() + static_cast<long>(before), world.Calls().end());
    EXPECT_EQ(1, std::count(calls.begin(), calls.end(),
                            std::string("IDiscFormat2Data::put_ForceMediaToBeClosed(") +
                                (row.closed ? "true" : "false") + ")"));
    ASSERT_EQ(1u, driveE.burns.size());
    EXPECT_EQ(row.closed, driveE.burns[0].forceClosed);
  }
}

TEST_F(DriveETest, RejectedLabelLooksUpNoRecorder) {
  EXPECT_EQ(1, Run({"/write", "{src}", "E:", "/vol", "   "}).exitCode);
  EXPECT_EQ(std::vector<std::string>{}, world.Calls());
}

TEST_F(DriveETest, SourceFolderReachesTheImageUnchanged) {
  ASSERT_EQ(0, Run({"/write", "{src}\\", "E:", "/vol", "Backup"}).exitCode);
  EXPECT_EQ(1u, CountCalls(WithSource("IFsiDirectoryItem::AddTree({src}\\,false)")));
}

// Letters beyond ASCII, one outside the BMP, go to UTF-16 for the platform and back (the system's own
// conversion on Windows) without a change.
TEST_F(DriveETest, SourceFolderBeyondAsciiReachesTheImageUnchanged) {
  std::string folder =
      (std::filesystem::path(Source()) / std::filesystem::u8path("Zo\xC3\xAB \xE2\x80\x93 \xF0\x9F\x93\x80"))
          .u8string();
  std::filesystem::create_directories(std::filesystem::u8path(folder));
  ASSERT_EQ(0, Run({"/write", folder, "E:", "/vol", "Backup"}).exitCode);
  EXPECT_EQ(1u, CountCalls("IFsiDirectoryItem::AddTree(" + folder + ",false)"));
}

}  // namespace
