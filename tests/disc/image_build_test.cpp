// What the image builder is asked for: ISO 9660 and Joliet whatever the media's defaults put in place, the
// calls in their order, and the source folder as a full path.
#include <filesystem>
#include <string>
#include <vector>

#include "tests/disc/disc_fixture.h"

namespace {

const int kIso = FsiFileSystemISO9660;
const int kJoliet = FsiFileSystemJoliet;
const int kUdf = FsiFileSystemUDF;

struct DefaultsCase {
  const char* name;
  int made;      // the file systems the builder makes
  int defaults;  // the set ChooseImageDefaultsForMediaType puts in place
  int image;     // the set the image is made with
};

void PrintTo(const DefaultsCase& row, std::ostream* os) { *os << row.name; }

const DefaultsCase kDefaults[] = {
    // Defaults that keep both: nothing is put back.
    {"BothKept", kIso | kJoliet, kIso | kJoliet, kIso | kJoliet},
    {"UdfAdded", kIso | kJoliet | kUdf, kIso | kJoliet | kUdf, kIso | kJoliet | kUdf},
    // Defaults that leave one out, or stand for UDF alone: the two come back, beside UDF when it is there.
    {"JolietLeftOut", kIso | kJoliet, kIso, kIso | kJoliet},
    {"IsoLeftOut", kIso | kJoliet, kJoliet, kIso | kJoliet},
    {"UdfAlone", kIso | kJoliet | kUdf, kUdf, kIso | kJoliet | kUdf},
    {"UdfWithoutJoliet", kIso | kJoliet | kUdf, kIso | kUdf, kIso | kJoliet | kUdf},
};

class MediaDefaultsTest : public DriveETest, public ::testing::WithParamInterface<DefaultsCase> {};

TEST_P(MediaDefaultsTest, IsoAndJolietStayInTheImage) {
  world.SetImageFileSystems(GetParam().made, GetParam().defaults);
  ASSERT_EQ(0, Run({"/write", "{src}", "E:", "/vol", "Backup"}).exitCode);
  ASSERT_EQ(1u, driveE.burns.size());
  EXPECT_EQ(GetParam().image, driveE.burns[0].image.fileSystems);
}

INSTANTIATE_TEST_SUITE_P(Image, MediaDefaultsTest, ::testing::ValuesIn(kDefaults),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DriveETest, FileSystemsAreSetBeforeTheLabelAndCheckedAfterTheMediaDefaultsAndTheHighestIsoLevelLast) {
  world.SetImageFileSystems(kIso | kJoliet | kUdf, kUdf);
  ASSERT_EQ(0, Run({"/write", "{src}", "E:", "/vol", "Backup"}).exitCode);
  std::vector<std::string> calls;
  for (const std::string& call : world.CallsStartingWith("IFileSystemImage::"))
    if (call.find("Release") == std::string::npos && call.find("AddRef") == std::string::npos)
      calls.push_back(call);
  EXPECT_EQ((std::vector<std::string>{
                "IFileSystemImage::put_FileSystemsToCreate(3)", "IFileSystemImage::put_VolumeName(BACKUP)",
                "IFileSystemImage::ChooseImageDefaultsForMediaType(6)",
                "IFileSystemImage::get_FileSystemsToCreate", "IFileSystemImage::put_FileSystemsToCreate(7)",
                "IFileSystemImage::get_ISO9660InterchangeLevelsSupported",
                "IFileSystemImage::put_ISO9660InterchangeLevel(3)", "IFileSystemImage::get_Root",
                "IFileSystemImage::CreateResultImage"}),
            calls);
}

TEST_F(DriveETest, IsoAndJolietAloneWhenTheBuilderRefusesThemBesideItsDefaults) {
  const struct {
    const char* failing;  // the call that fails
    int callNumber;
  } kRows[] = {
      {"IFileSystemImage::put_FileSystemsToCreate", 2},  // the union with UDF
      {"IFileSystemImage::get_FileSystemsToCreate", 1},  // the set in place cannot be read
  };
  for (const auto& row : kRows) {
    SCOPED_TRACE(row.failing);
    driveE.blank = true;
    driveE.burns.clear();
    world.SetImageFileSystems(kIso | kJoliet | kUdf, kUdf);
    world.Inject({row.failing, E_FAIL, static_cast<int>(CountCalls(row.failing)) + row.callNumber});
    ASSERT_EQ(0, Run({"/write", "{src}", "E:", "/vol", "Backup"}).exitCode);
    ASSERT_EQ(1u, driveE.burns.size());
    EXPECT_EQ(kIso | kJoliet, driveE.burns[0].image.fileSystems);
  }
}

// The working folder for one test.
class WorkingFolder {
 public:
  explicit WorkingFolder(const std::filesystem::path& folder) : m_saved(std::filesystem::current_path()) {
    std::filesystem::current_path(folder);
  }
  ~WorkingFolder() { std::filesystem::current_path(m_saved); }

 private:
  std::filesystem::path m_saved;
};

TEST_F(DriveETest, RelativeSourceFolderReachesTheImageAsAFullPath) {
  std::filesystem::path source(Source());
  std::string name = source.filename().u8string();
  WorkingFolder here(source.parent_path());
  std::string full = (std::filesystem::current_path() / source.filename()).u8string();
  const struct {
    std::string typed;
    std::string added;
  } kRows[] = {
      {name, full},  // a folder of the working folder
#ifdef _WIN32
      {".\\" + name, full},  // the system resolves "." and ".."
      {name + "\\", full},   // and a trailing backslash goes
#else
      {"./" + name, std::filesystem::current_path().u8string() + "/./" + name},  // nothing else resolved
#endif
  };
  for (const auto& row : kRows) {
    SCOPED_TRACE(row.typed);
    driveE.blank = true;
    size_t before = CountCalls("IFsiDirectoryItem::AddTree(" + row.added + ",false)");
    EXPECT_EQ(0, Run({"/write", row.typed, "E:", "/vol", "Backup"}).exitCode);
    EXPECT_EQ(before + 1, CountCalls("IFsiDirectoryItem::AddTree(" + row.added + ",false)"));
  }
}

}  // namespace
