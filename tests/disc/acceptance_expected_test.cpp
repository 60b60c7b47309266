// The expected-output files of the acceptance check on Windows (tests/windows/expected/) are what the
// program prints: each is compared, byte for byte, with a run against the fake platform set up as the
// step leaves the recorder. MORVADYN_UPDATE_EXPECTED=1 writes them anew instead.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "tests/disc/disc_fixture.h"

namespace {

namespace fs = std::filesystem;

using SetUp = std::function<void(fake::World&, fake::Recorder&)>;

struct Step {
  std::string file;  // under tests/windows/expected/
  SetUp setUp;
  std::vector<std::string> args;  // after /noheader; "{src}" is a folder that exists
  int exitCode;
};

void Nothing(fake::World&, fake::Recorder&) {}

SetUp Media(IMAPI_MEDIA_PHYSICAL_TYPE type, bool blank = true) {
  return [type, blank](fake::World&, fake::Recorder& recorder) {
    recorder.mediaType = type;
    recorder.blank = blank;
  };
}

// The next call of method fails with code.
SetUp Failing(IMAPI_MEDIA_PHYSICAL_TYPE type, const char* method, HRESULT code) {
  return [type, method, code](fake::World& world, fake::Recorder& recorder) {
    recorder.mediaType = type;
    world.Inject({method, code, static_cast<int>(world.CallsStartingWith(method).size()) + 1});
  };
}

const std::vector<std::string> kWrite = {"/write", "{src}", "E:"};

// The media a tester may write, by the folder of expected files that holds their lines.
const struct {
  const char* folder;
  IMAPI_MEDIA_PHYSICAL_TYPE type;
} kMedia[] = {
    {"CD-R", IMAPI_MEDIA_TYPE_CDR},
    {"CD-RW", IMAPI_MEDIA_TYPE_CDRW},
    {"DVD-RAM", IMAPI_MEDIA_TYPE_DVDRAM},
    {"DVD+R", IMAPI_MEDIA_TYPE_DVDPLUSR},
    {"DVD+RW", IMAPI_MEDIA_TYPE_DVDPLUSRW},
    {"DVD+R-DL", IMAPI_MEDIA_TYPE_DVDPLUSR_DUALLAYER},
    {"DVD-R", IMAPI_MEDIA_TYPE_DVDDASHR},
    {"DVD-RW", IMAPI_MEDIA_TYPE_DVDDASHRW},
    {"DVD-R-DL", IMAPI_MEDIA_TYPE_DVDDASHR_DUALLAYER},
    {"DVD+RW-DL", IMAPI_MEDIA_TYPE_DVDPLUSRW_DUALLAYER},
    {"HD-DVD-R", IMAPI_MEDIA_TYPE_HDDVDR},
    {"HD-DVD-RAM", IMAPI_MEDIA_TYPE_HDDVDRAM},
    {"BD-R", IMAPI_MEDIA_TYPE_BDR},
    {"BD-RE", IMAPI_MEDIA_TYPE_BDRE},
};

std::vector<Step> Steps() {
  std::vector<Step> steps = {
      // A command without its drive, and a drive that is no recorder.
      {"no-drive.txt", Nothing, {"/write", "{src}"}, 1},
      {"not-a-recorder.txt", Nothing, {"/eject", "Q:"}, 1},
      // The tray.
      {"eject.txt", Nothing, {"/eject", "E:"}, 0},
      {"close.txt", Nothing, {"/close", "E:"}, 0},
      // Erasing a rewritable disc, and a write-once one, whose fatal line has no line end.
      {"erase.txt", Media(IMAPI_MEDIA_TYPE_DVDDASHRW), {"/erase", "E:"}, 0},
      {"erase-refused.txt", Media(IMAPI_MEDIA_TYPE_DVDPLUSR, false), {"/erase", "E:"}, 1},
      // No disc in the drive.
      {"empty-drive-write.txt", Media(IMAPI_MEDIA_TYPE_UNKNOWN), kWrite, 1},
      {"empty-drive-erase.txt", Media(IMAPI_MEDIA_TYPE_UNKNOWN), {"/erase", "E:"}, 1},
      // A second program while the first one writes.
      {"lock.txt", [](fake::World&, fake::Recorder& r) { r.lockOwner = "morvadyn"; }, kWrite, 1},
      // Another program holding the recorder under its own name.
      {"lock-tester.txt", [](fake::World&, fake::Recorder& r) { r.lockOwner = "Tester"; }, kWrite, 1},
      // A disc that holds data, refused before the image is made, whatever its kind.
      {"not-blank.txt", Media(IMAPI_MEDIA_TYPE_CDR, false), kWrite, 1},
  };
  for (const auto& media : kMedia) {
    std::string folder = std::string(media.folder) + "/";
    // A write; one the recorder refuses or that is stopped once it has begun (here: too large for the
    // disc); the folder larger than the disc, or a file that cannot be read, found while the folder is
    // added or when the image is laid out.
    steps.push_back({folder + "write.txt", Media(media.type), kWrite, 0});
    steps.push_back(
        {folder + "write-refused.txt",
         Failing(media.type, "IDiscFormat2Data::Write", E_IMAPI_DF2DATA_STREAM_TOO_LARGE_FOR_CURRENT_MEDIA),
         kWrite, 1});
    steps.push_back({folder + "too-much.txt",
                     Failing(media.type, "IFsiDirectoryItem::AddTree", IMAPI_E_IMAGE_SIZE_LIMIT), kWrite, 1});
    steps.push_back({folder + "unreadable.txt",
                     Failing(media.type, "IFsiDirectoryItem::AddTree", IMAPI_E_DATA_STREAM_CREATE_FAILURE),
                     kWrite, 1});
    steps.push_back({folder + "image-refused.txt",
                     Failing(media.type, "IFileSystemImage::CreateResultImage", E_FAIL), kWrite, 1});
  }
  return steps;
}

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Compares the file with what the program printed, or writes it when asked to.
void Check(const std::string& file, const std::string& out) {
  fs::path path = fs::u8path(MORVADYN_EXPECTED_DIR) / fs::u8path(file);
  const char* update = std::getenv("MORVADYN_UPDATE_EXPECTED");
  if (update != nullptr && std::string(update) == "1") {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << out;
    return;
  }
  ASSERT_TRUE(fs::exists(path)) << file << " is missing";
  EXPECT_EQ(out, ReadAll(path)) << file;
}

TEST_F(DriveETest, AcceptanceExpectedFilesAreWhatTheProgramPrints) {
  for (const Step& step : Steps()) {
    SCOPED_TRACE(step.file);
    driveE = fake::Recorder{};
    driveE.uniqueId = "recorder-E";
    driveE.volumePaths = {"E:\\"};
    step.setUp(world, driveE);
    CommandResult result = Run(step.args);
    EXPECT_EQ(step.exitCode, result.exitCode);
    Check(step.file, result.out);
  }
}

TEST(AcceptanceExpectedTest, BannerAndUsage) {
  CommandResult result = RunInProcess({});
  EXPECT_EQ(1, result.exitCode);
  Check("usage.txt", result.out);
}

}  // namespace
