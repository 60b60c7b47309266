// What a drive argument names without a setting: a path is an image file of its own where it can be one, and
// an entry of the device folder is a device or nothing, never a file that passes for a drive.
#include <gtest/gtest.h>

#include "tests/e2e/e2e_fixture.h"

namespace e2e {
namespace {

using disc_contents::ReadFile;
using disc_contents::WriteFile;

const char kNoDrives[] =
    "Fatal Error: Could not init the DVD/CD Burning subsystem: There are no detected drives that are "
    "writeable\r\n";
const char kBurnImage[] = "-Burning media...\r\n-Finalizing Session...\r\nBurn Complete!\r\n";

class DriveArgumentTest : public BinaryTest {
 protected:
  DriveArgumentTest() { WriteFile(Scratch("photos") / "a.txt", "a photo"); }

  /// Runs the script in the scratch folder ($M the binary, $SCRATCH) without a recorder setting; its
  /// standard output is the command's, and its exit status the command's last.
  platform::ProcessResult RunWithoutSetting(const std::string& script) {
    return Shell("cd \"$SCRATCH\" && " + script, {"MORVADYN_RECORDERS="});
  }
};

// A path no recorder answers to is an image file when its folder exists and the file is missing, empty or a
// disc image: written, refused while it holds a disc, emptied by /erase. Anything else is no recorder, and
// standard error says why; standard output keeps the lookup's line.
TEST_F(DriveArgumentTest, APathIsAnImageFileWhereItCanBeOne) {
  ASSERT_EQ(0, RunWithoutSetting("\"$M\" /noheader /write photos ./made.iso >/dev/null").exitCode);
  WriteFile(Scratch("empty.iso"), "");
  WriteFile(Scratch("notes.txt"), "notes");
  struct Case {
    std::string command;  // run in the scratch folder, after "$M /noheader "
    std::string out;
    int exitCode;
    std::string err;  // a line standard error holds; empty: it holds nothing
  } cases[] = {
      {"/write photos \"$SCRATCH/new.iso\"", kCompleteWrite, 0, ""},
      {"/write photos photos/../empty.iso", kCompleteWrite, 0, ""},  // relative, from the working folder
      {"/write made.iso ./copy.iso", kBurnImage, 0, ""},             // an image burnt to an image file
      {"/write photos ./made.iso", std::string(kImageLines) + "-Burning media...\r\n" + kWriteFailed, 1,
       "morvadyn: " + Scratch("made.iso").string() +
           " already holds a disc (69632 bytes): /erase empties it for a new one"},
      {"/write photos ./notes.txt", kNoDrives, 1,
       "morvadyn: " + Scratch("notes.txt").string() +
           " cannot be an image file: it is not empty and holds no disc image (no ISO 9660 or UDF volume)"},
      {"/write photos ./photos", kNoDrives, 1,
       "morvadyn: " + Scratch("photos").string() + " cannot be an image file: it is a folder"},
      {"/write photos '~/x.iso'", kNoDrives, 1,
       "morvadyn: " + Scratch("~/x.iso").string() + " cannot be an image file: " + Scratch("~").string() +
           " does not exist (a ~ in quotes is not the home folder)"},
      {"/write photos E:", kNoDrives, 1,
       "morvadyn: no optical drive was found, and MORVADYN_RECORDERS names no recorder: to write an image "
       "file, give its path as the drive (morvadyn /write ~/photos ~/photos.iso)"},
      {"/eject ./copy.iso", "-ejecting the disk\r\n", 0, ""},
      {"/erase ./copy.iso", "-erasing the disk\r\n-erase complete\r\n", 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    platform::ProcessResult result = RunWithoutSetting("\"$M\" /noheader " + c.command);
    EXPECT_EQ(c.out, result.out);
    EXPECT_EQ(c.exitCode, result.exitCode);
    if (c.err.empty())
      EXPECT_EQ("", result.err);
    else
      EXPECT_NE(std::string::npos, result.err.find(c.err + "\n")) << result.err;
  }
  EXPECT_EQ("notes", ReadFile(Scratch("notes.txt")));
  EXPECT_TRUE(disc_contents::ExtractWithOsirrox(Scratch("new.iso"), Scratch("new back")));
  EXPECT_EQ(std::vector<std::string>{}, disc_contents::CompareTrees(Scratch("photos"), Scratch("new back")));
  EXPECT_LT(0u, fs::file_size(Scratch("empty.iso")));
  EXPECT_EQ(0u, fs::file_size(Scratch("copy.iso")));  // erased after it was burnt as the image's copy
  if (IsRoot()) {                                     // made by root: root's alone, as a setting's image file
    EXPECT_EQ(fs::perms::owner_read | fs::perms::owner_write,
              fs::status(Scratch("new.iso")).permissions() & fs::perms::all);
  }
}

// The rules of a setting's image files hold for a path: as root, no image in a folder of another user's, who
// could put a file of theirs in its place.
TEST_F(DriveArgumentTest, APathIsRefusedWhereASettingsImageFileWouldBe) {
  if (!IsRoot()) GTEST_SKIP() << "needs root to give a folder to nobody";
  fs::create_directories(Scratch("theirs"));
  disc_contents::Run({"/bin/chown", "65534:65534", Scratch("theirs").string()});
  platform::ProcessResult result = RunWithoutSetting("\"$M\" /noheader /write photos theirs/disc.iso");
  EXPECT_EQ(kNoDrives, result.out);
  EXPECT_EQ(1, result.exitCode);
  EXPECT_NE(std::string::npos, result.err.find("morvadyn: " + Scratch("theirs/disc.iso").string() +
                                               ": lies in a folder that belongs to nobody, who could put "
                                               "another file in its place\n"))
      << result.err;
  EXPECT_FALSE(fs::exists(Scratch("theirs/disc.iso")));
}

// On a machine without a drive, the README's setting E:=/dev/sr0 names no recorder: every command on E: says
// there is no drive and ends with 1, nothing is made in the device folder, and the setting's image file still
// works. A file left at /dev/sr0 by an earlier version is named as such, and a devtmpfs mounted elsewhere is
// the device folder too. Run in a mount namespace whose /dev is a tmpfs of its own.
TEST_F(DriveArgumentTest, AnEntryOfTheDeviceFolderIsNeverAnImageFile) {
  if (!IsRoot() || disc_contents::Run({"/usr/bin/unshare", "-m", "true"}).exitCode != 0)
    GTEST_SKIP() << "needs root and mount namespaces";
  bool devtmpfs = disc_contents::Run({"/usr/bin/findmnt", "-n", "-o", "FSTYPE", "/dev"}).out == "devtmpfs\n";
  fs::create_directories(Scratch("devices"));
  const std::string setting = "MORVADYN_RECORDERS=E:=/dev/sr0;L:=stdio:/dev/sdz;V:=" + m_image.string() +
                              ";T:=" + Scratch("devices").string() + "/sr9";
  struct Case {
    std::string prepare;  // shell lines inside the namespace, before the command
    std::string command;  // after "$M /noheader "
    std::string out;
    int exitCode;
    std::string err;  // the line standard error holds first
  };
  const std::string notE = "Fatal Error: (E:\\) is not a writeable drive\r\n";
  const std::string noDrive = "no drive at /dev/sr0 (MORVADYN_RECORDERS names it E:)";
  std::vector<Case> cases;
  for (const char* command : {"/write \"$SCRATCH/photos\" E:", "/erase E:", "/close E:", "/eject E:"})
    cases.push_back({"", command, notE, 1, noDrive});
  cases.insert(
      cases.end(),
      {
          {"", "/write \"$SCRATCH/photos\" /dev/sr0",
           "Fatal Error: (/dev/sr0\\) is not a writeable drive\r\n", 1, "no drive at /dev/sr0"},
          {"", "/erase L:", "Fatal Error: (L:\\) is not a writeable drive\r\n", 1,
           "no device at /dev/sdz (MORVADYN_RECORDERS names it L:)"},
          {"touch /dev/sr0", "/eject E:", notE, 1,
           noDrive + ": it is a regular file, not a device node (an earlier write may have left it there: "
                     "remove it)"},
          {"", "/write \"$SCRATCH/photos\" V:", kCompleteWrite, 0, ""},
          {"", "/eject T:",
           devtmpfs ? "Fatal Error: (T:\\) is not a writeable drive\r\n" : "-ejecting the disk\r\n",
           devtmpfs ? 1 : 0,
           devtmpfs ? "no drive at " + Scratch("devices").string() + "/sr9 (MORVADYN_RECORDERS names it T:)"
                    : ""},
      });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.prepare + " " + c.command);
    // The host's /dev is bound at devices first, then a tmpfs takes /dev's place, with what a command needs.
    platform::ProcessResult result = disc_contents::Run(
        {"/usr/bin/unshare", "-m", "--propagation", "private", "/bin/sh", "-c",
         "mount --bind /dev \"$SCRATCH/devices\" && mount -t tmpfs tmpfs /dev && "
         "mknod -m 666 /dev/null c 1 3 && mknod -m 666 /dev/zero c 1 5 && "
         "mknod -m 666 /dev/urandom c 1 9 && ln -s /proc/self/fd /dev/fd || exit 99\n" +
             c.prepare + "\n\"$M\" /noheader " + c.command + "; s=$?; test ! -e /dev/sdz || exit 98; " +
             (c.prepare.empty() ? "test ! -e /dev/sr0 || exit 97; " : "") + "exit $s"},
        {setting, "M=" + BinaryPath(), "SCRATCH=" + m_scratch.Path().string()});
    EXPECT_EQ(c.out, result.out);
    EXPECT_EQ(c.exitCode, result.exitCode);
    if (c.err.empty())
      EXPECT_EQ("", result.err);
    else
      EXPECT_EQ(0u, result.err.find("morvadyn: " + c.err + "\n")) << result.err;
    fs::remove(m_image);
  }
  EXPECT_FALSE(fs::exists(Scratch("devices") / "sr9"));
}

}  // namespace
}  // namespace e2e
