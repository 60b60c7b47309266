// The write command: its lines and exit code at every step that can fail, exclusive access, the
// force-close flag, and what reaches the disc.
#include "disc/burn.h"

#include <algorithm>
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
  bool lockTaken;      // exclusive access was taken, so it must be given back
  std::string reason;  // standard error: a line of ClassReason, or of the program's own ("" for none)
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
    {"Success", Nothing, kWrite, kImage + kBurned, 0, true, ""},
    // A label that cleans to nothing ends the command before anything else.
    {"LabelRejected",
     Nothing,
     {"/write", "{src}", "E:", "/vol", "***"},
     "Fatal Error: Volume label provided is invalid or missing\r\n",
     1,
     false,
     ""},
    // No recorder for the drive: the lookup's line only.
    {"NoRecorder",
     Nothing,
     {"/write", "{src}", "C:", "/vol", "Backup"},
     "Fatal Error: (C:\\) is not a writeable drive\r\n",
     1,
     false,
     "morvadyn: no recorder answers to C:\\; the recorders answer to E:\\\n"},
    // "/write" with one argument: the drive is empty.
    {"OneArgument",
     Nothing,
     {"/vol", "Backup", "/write", "{src}"},
     "-Fatal Error: No drive specified\r\n",
     1,
     false,
     ""},
    // Another program holds the recorder: its name is shown.
    {"LockedByAnotherProgram", [](fake::World&, fake::Recorder& r) { r.lockOwner = "Other Burner"; }, kWrite,
     "Fatal Error: Other Burner has a lock on the drive\r\n" + kNotWritten, 1, false, ""},
    // A holder's name is another program's text: shown as printable text, never as lines or escapes.
    {"LockOwnerWithControlCharacters",
     [](fake::World&, fake::Recorder& r) { r.lockOwner = "x\r\nBurn Complete!\x1b[2J"; }, kWrite,
     "Fatal Error: x??Burn Complete!?[2J has a lock on the drive\r\n" + kNotWritten, 1, false, ""},
    // The lock is refused and the owner cannot be read: the name is empty, and standard error says why.
    {"LockOwnerUnreadable",
     [](fake::World& w, fake::Recorder&) {
       w.Inject({"IDiscRecorder2::AcquireExclusiveAccess", E_IMAPI_RECORDER_LOCKED});
       w.Inject({"IDiscRecorder2::get_ExclusiveAccessOwner", E_FAIL});
     },
     kWrite, "Fatal Error:  has a lock on the drive\r\n" + kNotWritten, 1, false,
     ClassReason("the holder of the recorder does not give its name: another program holds the recorder "
                 "locked (0xC0AA0210)")},
    // The system's "access denied" for a recorder in use without a lock: no lock line naming nobody.
    {"LockAccessDenied", Fail("IDiscRecorder2::AcquireExclusiveAccess", E_ACCESSDENIED), kWrite, kNotWritten,
     1, false, ClassReason("the recorder is in use by another program: {system} (0x80070005)")},
    // The data writer cannot be prepared: only the handler's line.
    {"WriterNotCreated", Fail("CoCreateInstance(MsftDiscFormat2Data)"), kWrite, kNotWritten, 1, true,
     ClassReason("the recorder cannot be prepared for the write: {system} (0x80004005)")},
    {"WriterCreatedWithoutObject", Fail("CoCreateInstance(MsftDiscFormat2Data)", S_OK), kWrite, kNotWritten,
     1, true, ClassReason("the recorder cannot be prepared for the write: {system} (0x80004003)")},
    {"RecorderNotSupported", [](fake::World&, fake::Recorder& r) { r.supported = false; }, kWrite,
     kNotWritten, 1, true,
     ClassReason("the recorder cannot be prepared for the write: the recorder cannot write data discs "
                 "(0xC0AA0407)")},
    {"PutRecorderFails", Fail("IDiscFormat2Data::put_Recorder", E_IMAPI_RECORDER_MEDIA_BUSY), kWrite,
     kNotWritten, 1, true,
     ClassReason("the recorder cannot be prepared for the write: the drive is busy with a long operation, "
                 "such as finishing a write (0xC0AA0207)")},
    {"PutClientNameFails", Fail("IDiscFormat2Data::put_ClientName"), kWrite, kNotWritten, 1, true,
     ClassReason("the recorder cannot be prepared for the write: {system} (0x80004005)")},
    {"SupportedMediaTypesFail", Fail("IDiscFormat2Data::get_SupportedMediaTypes"), kWrite, kNotWritten, 1,
     true, ClassReason("the recorder cannot be prepared for the write: {system} (0x80004005)")},
    // The image builder cannot be created: its line has no line end.
    {"BuilderNotCreated", Fail("CoCreateInstance(MsftFileSystemImage)", REGDB_E_CLASSNOTREG), kWrite,
     "Fatal Error: Could not create image to burn." + kNotWritten, 1, true,
     ClassReason("the image builder cannot be made: {system} (0x80040154)")},
    {"BuilderCreatedWithoutObject", Fail("CoCreateInstance(MsftFileSystemImage)", S_OK), kWrite,
     "Fatal Error: Could not create image to burn." + kNotWritten, 1, true,
     ClassReason("the image builder cannot be made: {system} (0x80004003)")},
    // A volume name the builder refuses would leave the disc one made from the date: the write stops.
    {"VolumeNameRefused", Fail("IFileSystemImage::put_VolumeName", IMAPI_E_INVALID_PARAM), kWrite,
     kCreating + kNotWritten, 1, true,
     ClassReason("the volume name BACKUP is refused: the image builder refused a value it was given "
                 "(0xC0AAB101)")},
    // The root cannot be had: the adding line still shows.
    {"RootFails", Fail("IFileSystemImage::get_Root"), kWrite,
     kImage + "Fatal Error: Could not get image root\r\n" + kNotWritten, 1, true,
     ClassReason("the image has no root folder: {system} (0x80004005)")},
    // The source folder does not exist.
    {"FolderMissing",
     Nothing,
     {"/write", "{src}/missing", "E:", "/vol", "Backup"},
     kImage + "Fatal Error: Directory not found\r\n" + kNotWritten,
     1,
     true,
     ClassReason("the files of {src}/missing cannot be added: the folder cannot be found (0xC0AAB11A)")},
    // A folder-adding code outside the table: the prefix and the line end only, and the reason beside.
    {"AddTreeUnknownCode", Fail("IFsiDirectoryItem::AddTree"), kWrite,
     kImage + "Fatal Error: \r\n" + kNotWritten, 1, true,
     ClassReason("the files of {src} cannot be added: {system} (0x80004005)")},
    {"AddTreeFileUnreadable", Fail("IFsiDirectoryItem::AddTree", IMAPI_E_DATA_STREAM_CREATE_FAILURE), kWrite,
     kImage + "Fatal Error: Directory read access denied\r\n" + kNotWritten, 1, true,
     ClassReason("the files of {src} cannot be added: a file cannot be opened (it is in use, or access is "
                 "denied) (0xC0AAB12A)")},
    // Codes the builder gives for ordinary folders, which the folder-adding table leaves without text.
    {"AddTreeFolderUnlistable", Fail("IFsiDirectoryItem::AddTree", IMAPI_E_DIRECTORY_READ_FAILURE), kWrite,
     kImage + "Fatal Error: \r\n" + kNotWritten, 1, true,
     ClassReason("the files of {src} cannot be added: a folder cannot be listed (access is denied, as to a "
                 "drive's System Volume Information) (0xC0AAB12B)")},
    {"AddTreePathNotFound", Fail("IFsiDirectoryItem::AddTree", MakeResult(0x80070003)), kWrite,
     kImage + "Fatal Error: \r\n" + kNotWritten, 1, true,
     ClassReason("the files of {src} cannot be added: {system} (0x80070003)")},
    {"ResultImageFails", Fail("IFileSystemImage::CreateResultImage"), kWrite,
     kImage + "Fatal Error: Could not create burn image\r\n" + kNotWritten, 1, true,
     ClassReason("the image cannot be laid out: {system} (0x80004005)")},
    // A file of 4 GiB or more in a file system that cannot hold it.
    {"ResultImageFileTooLarge", Fail("IFileSystemImage::CreateResultImage", IMAPI_E_DATA_TOO_BIG), kWrite,
     kImage + "Fatal Error: Could not create burn image\r\n" + kNotWritten, 1, true,
     ClassReason("the image cannot be laid out: a file is too large for one of the image's file systems "
                 "(0xC0AAB132)")},
    {"ResultImageLargerThanTheDisc", Fail("IFileSystemImage::CreateResultImage", IMAPI_E_IMAGE_TOO_BIG),
     kWrite, kImage + "Fatal Error: Could not create burn image\r\n" + kNotWritten, 1, true,
     ClassReason("the image cannot be laid out: the image is larger than the blocks free on the disc "
                 "(0xC0AAB121)")},
    {"StreamFails", Fail("IFileSystemImageResult::get_ImageStream"), kWrite,
     kImage + "Fatal Error: Unable to get stream\r\n" + kNotWritten, 1, true,
     ClassReason("the image's stream cannot be had: {system} (0x80004005)")},
    // A disc that holds data is refused before the image is made, whatever the program's system.
    {"MediaNotBlank", [](fake::World&, fake::Recorder& r) { r.blank = false; }, kWrite, kNotWritten, 1, true,
     "morvadyn: the disc in the drive (DVD+R) holds data and cannot be erased: write to a blank disc\n"},
    {"RewritableMediaNotBlank",
     [](fake::World&, fake::Recorder& r) {
       r.mediaType = IMAPI_MEDIA_TYPE_DVDPLUSRW;
       r.blank = false;
     },
     kWrite, kNotWritten, 1, true,
     "morvadyn: the disc in the drive (DVD+RW) holds data: /erase makes it writable again\n"},
    // A writer that cannot tell whether the disc is blank leaves it to its write, which refuses it.
    {"BlankUnknownLeftToTheWrite",
     [](fake::World& w, fake::Recorder& r) {
       r.blank = false;
       w.Inject({"IDiscFormat2Data::get_MediaHeuristicallyBlank", E_NOTIMPL});
     },
     kWrite, kImage + "-Burning media...\r\n" + kNotWritten, 1, true,
     ClassReason("the disc was not written: the media is not blank (0xC0AA0405)")},
    // No disc: the image is made for an unknown media type, and the write says why.
    {"NoMedia", [](fake::World&, fake::Recorder& r) { r.mediaType = IMAPI_MEDIA_TYPE_UNKNOWN; }, kWrite,
     kCreating + "-Chose media type: Unknown Media Type\r\n" + kAdding + "-Burning media...\r\n" +
         kNotWritten,
     1, true, ClassReason("the disc was not written: there is no disc in the drive (0xC0AA0202)")},
    // The recording itself fails.
    {"WriteFails", Fail("IDiscFormat2Data::Write", E_IMAPI_LOSS_OF_STREAMING), kWrite,
     kImage + "-Burning media...\r\n" + kNotWritten, 1, true,
     ClassReason("the disc was not written: the drive did not get data fast enough (copy a slow or network "
                 "source to a local disk first) (0xC0AA0300)")},
    // Failures that do not stop the sequence: media type, force-close flag, giving back the lock.
    {"MediaTypeUnknown", Fail("IDiscFormat2Data::get_CurrentPhysicalMediaType"), kWrite,
     kCreating + "-Chose media type: Unknown Media Type\r\n" + kAdding + kBurned, 0, true, ""},
    {"ForceCloseRefused", Fail("IDiscFormat2Data::put_ForceMediaToBeClosed"), kWrite, kImage + kBurned, 0,
     true, ""},
    {"ReleaseOfLockFails", Fail("IDiscRecorder2::ReleaseExclusiveAccess"), kWrite, kImage + kBurned, 0, true,
     ""},
    // The media type reaches the progress line.
    {"BluRay", [](fake::World&, fake::Recorder& r) { r.mediaType = IMAPI_MEDIA_TYPE_BDR; }, kWrite,
     kCreating + "-Chose media type: Blu-ray media\r\n" + kAdding + kBurned, 0, true, ""},
};

class WriteCommandTest : public DriveETest, public ::testing::WithParamInterface<WriteCase> {};

TEST_P(WriteCommandTest, PrintsItsLinesAndGivesBackWhatItTook) {
  GetParam().setUp(world, driveE);
  std::string err;
  CommandResult result = Run(GetParam().args, &err);
  EXPECT_EQ(GetParam().out, result.out);
  EXPECT_TRUE(ReasonsMatch(WithSource(GetParam().reason), err));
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

// A folder typed with a trailing backslash: a name's last letter on Linux, a separator the system's
// functions take without it on Windows.
TEST_F(DriveETest, SourceFolderWithATrailingBackslash) {
  ASSERT_EQ(0, Run({"/write", "{src}\\", "E:", "/vol", "Backup"}).exitCode);
  std::string reached = platform::kWindowsPaths ? "{src}" : "{src}\\";
  EXPECT_EQ(1u, CountCalls(WithSource("IFsiDirectoryItem::AddTree(" + reached + ",false)")));
}

#ifdef _WIN32
// Past the classic path limit the folder goes in the form the system takes long paths in; a root keeps
// its backslash.
TEST_F(DriveETest, LongSourcePathsTakeTheExtendedForm) {
  // Made and removed in the extended form too: the C++ library here takes no longer path.
  std::wstring extended = L"\\\\?\\" + std::filesystem::u8path(Source()).wstring();
  std::wstring a = extended + L"\\" + std::wstring(120, L'a');
  std::wstring b = a + L"\\" + std::wstring(120, L'b');
  ASSERT_TRUE(CreateDirectoryW(a.c_str(), nullptr) && CreateDirectoryW(b.c_str(), nullptr));
  std::string deep = Source() + "\\" + std::string(120, 'a') + "\\" + std::string(120, 'b');
  std::string unc = "\\\\server\\share\\" + std::string(240, 'c');
  const struct {
    std::string typed;
    std::string reached;
  } kRows[] = {
      {deep, "\\\\?\\" + deep},
      {deep + "\\", "\\\\?\\" + deep},
      {unc, "\\\\?\\UNC\\server\\share\\" + std::string(240, 'c')},
      {"C:\\", "C:\\"},
  };
  for (const auto& row : kRows) {
    SCOPED_TRACE(row.typed);
    driveE.blank = true;
    size_t before = CountCalls("IFsiDirectoryItem::AddTree(" + row.reached + ",false)");
    Run({"/write", row.typed, "E:", "/vol", "Backup"});
    EXPECT_EQ(before + 1, CountCalls("IFsiDirectoryItem::AddTree(" + row.reached + ",false)"));
  }
  EXPECT_TRUE(RemoveDirectoryW(b.c_str()) && RemoveDirectoryW(a.c_str()));
}
#endif

// The system's image builder takes 15 characters of a volume name and refuses a longer one, which would
// leave the disc a name made from the date: there the first 15 go, and standard error says so.
TEST_F(DriveETest, ALabelLongerThanTheBuilderTakesIsCut) {
  const int limit = platform::kVolumeNameCharacters;
  const struct {
    std::string label;
    std::string name;    // the disc's volume name
    std::string reason;  // standard error
  } kRows[] = {
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZ", limit > 0 ? "ABCDEFGHIJKLMNO" : "ABCDEFGHIJKLMNOPQRSTUVWXYZ",
       limit > 0
           ? "morvadyn: the volume name ABCDEFGHIJKLMNOPQRSTUVWXYZ has more than 15 characters, which the "
             "system's image builder takes at most: the disc is named ABCDEFGHIJKLMNO\n"
           : ""},
      {"ABCDEFGHIJKLMNO", "ABCDEFGHIJKLMNO", ""},
  };
  for (const auto& row : kRows) {
    SCOPED_TRACE(row.label);
    driveE.blank = true;
    driveE.burns.clear();
    std::string err;
    CommandResult result = Run({"/write", "{src}", "E:", "/vol", row.label}, &err);
    EXPECT_EQ(kImage + kBurned, result.out);
    ASSERT_EQ(1u, driveE.burns.size());
    EXPECT_EQ(row.name, driveE.burns[0].image.volumeName);
    EXPECT_TRUE(ReasonsMatch(row.reason, err));
  }
}

// The builder's highest ISO 9660 level, the one that takes files of 4 GiB and more; a builder that names
// none keeps its own.
TEST_F(DriveETest, TheImageTakesTheHighestIsoLevelTheBuilderOffers) {
  ASSERT_EQ(0, Run(kWrite).exitCode);
  EXPECT_EQ(3, driveE.burns.at(0).image.iso9660Level);
  driveE.blank = true;
  world.Inject({"IFileSystemImage::get_ISO9660InterchangeLevelsSupported", E_NOTIMPL, 2});
  ASSERT_EQ(0, Run(kWrite).exitCode);
  EXPECT_EQ(0, driveE.burns.at(1).image.iso9660Level);
}

// A disc that holds data is refused before anything of the image is made or the disc is touched.
TEST_F(DriveETest, ADiscHoldingDataIsRefusedBeforeTheImageIsMade) {
  driveE.blank = false;
  EXPECT_EQ(1, Run(kWrite).exitCode);
  EXPECT_EQ(0u, CountCalls("CoCreateInstance(MsftFileSystemImage)"));
  EXPECT_EQ(0u, CountCalls("IDiscFormat2Data::Write"));
  EXPECT_LT(world.IndexOfCall("IDiscFormat2Data::get_MediaHeuristicallyBlank"),
            world.IndexOfCall("IDiscRecorder2::ReleaseExclusiveAccess"));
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

// The disc in the drive may hold less than its media type: what the writer tells of its free space limits
// the image, put after the media defaults (which set a limit of their own), so that a folder larger than
// the disc fails as it is added, before anything is laid out. A writer that cannot tell leaves the limit to
// the media defaults.
TEST_F(DriveETest, TheDiscsFreeSpaceLimitsTheImage) {
  std::ofstream(std::filesystem::path(Source()) / "ten-kib.bin") << std::string(10 * 1024, 'x');
  const int kFolderBlocks = 1 + 5;  // file.txt and ten-kib.bin
  const struct {
    LONG freeSectors;
    std::string out;
  } kRows[] = {
      {kFolderBlocks - 1, kImage + "Fatal Error: Too many files. Exceeds size of disk\r\n" + kNotWritten},
      {kFolderBlocks, kWrittenToE},
      {-1, kWrittenToE},
  };
  for (const auto& row : kRows) {
    SCOPED_TRACE(row.freeSectors);
    driveE.blank = true;
    driveE.burns.clear();
    driveE.freeSectors = row.freeSectors;
    size_t first = world.Calls().size();
    CommandResult result = Run(kWriteToE);
    EXPECT_EQ(row.out, result.out);
    std::vector<std::string> calls(world.Calls().begin() + static_cast<std::ptrdiff_t>(first),
                                   world.Calls().end());
    auto at = [&calls](const std::string& call) { return std::find(calls.begin(), calls.end(), call); };
    std::string limit = "IFileSystemImage::put_FreeMediaBlocks(" + std::to_string(row.freeSectors) + ")";
    if (row.freeSectors < 0) {
      EXPECT_EQ(0, std::count_if(calls.begin(), calls.end(), [](const std::string& call) {
                  return call.find("IFileSystemImage::put_FreeMediaBlocks") == 0;
                }));
      continue;
    }
    EXPECT_LT(at("IFileSystemImage::ChooseImageDefaultsForMediaType(6)"), at(limit));
    EXPECT_LT(at(limit), at(WithSource("IFsiDirectoryItem::AddTree({src},false)")));
    if (result.exitCode == 0) {
      ASSERT_EQ(1u, driveE.burns.size());
      EXPECT_EQ(row.freeSectors, driveE.burns[0].image.freeMediaBlocks);
    }
  }
}

}  // namespace
