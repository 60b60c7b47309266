// A disc image file burnt as it is: images of several makers onto an image-file recorder, a stdio: target
// and each kind of emulated disc, read back byte for byte; the files that are refused, and why; and a burn
// that is interrupted or whose file changes size meanwhile.
#include <gtest/gtest.h>

#include <memory>

#include "tests/e2e/e2e_fixture.h"
#include "tests/e2e/emulated_drive.h"

namespace e2e {
namespace {

using disc_contents::ReadFile;
using disc_contents::WriteFile;

const char kBurnt[] = "-Burning media...\r\n-Finalizing Session...\r\nBurn Complete!\r\n";
const char kRefusedByTheMedia[] = "-Burning media...\r\nFatal Error: Could not write files to disc.\r\n";

/// Runs a tool of the machine and fails the test when it fails.
void Make(const std::vector<std::string>& command, const std::vector<std::string>& env = {}) {
  platform::ProcessResult result = disc_contents::Run(command, env);
  ASSERT_EQ(0, result.exitCode) << command[0] << ": " << result.err;
}

/// The images of the tests, made once: by xorriso, genisoimage and morvadyn itself, a UDF image of mkudffs,
/// and a hybrid image with a partition table in front of its volume.
class Images {
 public:
  Images() {
    fs::path source = m_folder / "source";
    WriteFile(source / "photo.jpg", disc_contents::RandomBytes(900000, 1));
    WriteFile(source / "deep" / "notes.txt", "notes");
    // Under a CD track's minimum of 300 sectors, which a drive pads.
    WriteFile(m_folder / "small" / "small.bin", disc_contents::RandomBytes(100000, 2));
    Make({"/usr/bin/xorriso", "-as", "mkisofs", "-quiet", "-o", Path("xorriso.iso"), "-V", "XORRISO", "-J",
          "-R", source.string()});
    Make({"/usr/bin/genisoimage", "-quiet", "-o", Path("genisoimage.iso"), "-V", "GENISOIMAGE", "-J", "-R",
          source.string()});
    Make({BinaryPath(), "/noheader", "/write", (m_folder / "small").string(), "V:", "/vol", "Morvadyn"},
         {"MORVADYN_RECORDERS=V:=" + Path("morvadyn.iso")});
    Make({"/usr/bin/truncate", "-s", "1M", Path("udf.img")});
    Make({"/usr/sbin/mkudffs", "--blocksize=2048", "--media-type=dvd", "--label=UDFVOLUME", Path("udf.img")});
    Make({"/usr/bin/xorriso", "-as", "mkisofs", "-quiet", "-o", Path("hybrid.iso"), "-V", "HYBRID", "-J",
          "-partition_offset", "16", "--protective-msdos-label", source.string()});
  }
  std::string Path(const std::string& name) const { return (m_folder / name).string(); }

 private:
  disc_contents::ScratchFolder m_folder;
};

Images* g_images = nullptr;

class ImageBurnTest : public BinaryTest {
 protected:
  static void SetUpTestSuite() {
    if (g_images == nullptr) g_images = new Images();
  }
  static void TearDownTestSuite() {
    delete g_images;
    g_images = nullptr;
  }
  static std::string Image(const std::string& name) { return g_images->Path(name); }
};

// Where a burn goes: an image-file recorder, a stdio: target (a file), or the emulated drive with a disc.
struct Target {
  std::string name;
  std::string media;  // the emulated drive's disc; "" for the other two
  bool stdio;
  std::string verify;    // MORVADYN_VERIFY: "" the default (quick)
  std::string err = "";  // standard error: "" but for media a write closes though /finalize was not given
};

struct BurnCase {
  std::string image;
  Target target;
};

std::vector<BurnCase> BurnCases() {
  const Target targets[] = {
      {"ImageFile", "", false, ""},
      {"Stdio", "", true, ""},
      // Read back whole: the image's sectors, not the padding the drive adds to a small one.
      {"CdR", "CD-R", false, "full"},
      {"DvdPlusR", "DVD+R", false, ""},
      {"DvdPlusRw", "DVD+RW", false, ""},
      {"DvdMinusRDl", "DVD-R-DL", false, "",
       "morvadyn: the disc (DVD-R/DL sequential recording) takes one session only: it is closed after this "
       "write\n"},
      {"BdR", "BD-R", false, ""},
  };

  std::vector<BurnCase> cases;
  for (const char* image : {"xorriso.iso", "genisoimage.iso", "morvadyn.iso", "udf.img", "hybrid.iso"})
    for (const Target& target : targets) cases.push_back({image, target});
  return cases;
}

std::string CaseName(const ::testing::TestParamInfo<BurnCase>& info) {
  std::string image = info.param.image.substr(0, info.param.image.find('.'));
  image[0] = static_cast<char>(image[0] - 'a' + 'A');
  return image + "To" + info.param.target.name;
}

class ImageBurnTableTest : public ImageBurnTest, public ::testing::WithParamInterface<BurnCase> {};

// Each image burnt with exact lines and nothing on standard error (but the notice of a disc closed for
// good), and the medium holds its bytes, all of them and in place; the image file itself is as it was.
TEST_P(ImageBurnTableTest, BurnsTheImageAsItIs) {
  const BurnCase& c = GetParam();
  const std::string image = Image(c.image);
  const std::string bytes = ReadFile(image);
  ASSERT_EQ(0u, bytes.size() % 2048);
  platform::ProcessResult result;
  std::string written;
  if (!c.target.media.empty()) {
    std::string unavailable = emulated::Unavailable(m_scratch.Path());
    if (!unavailable.empty()) GTEST_SKIP() << "the emulated drive cannot run here: " << unavailable;
    emulated::Drive drive(Scratch("drive"));
    drive.Insert(c.target.media);
    result = drive.Run({BinaryPath(), "/noheader", "/write", image, "/dev/sr0"}, false,
                       {"MORVADYN_VERIFY=" + c.target.verify});
    // The session starts where the drive's state says ("start+length"; none for a disc written in place).
    std::string sessions = drive.State()["sessions"];
    int64_t start = sessions.empty() ? 0 : std::stoll(sessions.substr(sessions.rfind(',') + 1));
    written = drive.Blocks(start, static_cast<int64_t>(bytes.size() / 2048));
  } else if (c.target.stdio) {
    result = disc_contents::Run({BinaryPath(), "/noheader", "/write", image, "D:"},
                                {"MORVADYN_RECORDERS=D:=stdio:" + Scratch("stdio.img").string()});
    written = ReadFile(Scratch("stdio.img"));
  } else {
    result = Shell("\"$M\" /noheader /write \"$SOURCE\" V:", {"SOURCE=" + image});
    written = ReadFile(m_image);
  }
  EXPECT_EQ(kBurnt, result.out);
  EXPECT_EQ(0, result.exitCode);
  EXPECT_EQ(c.target.err, result.err);
  EXPECT_EQ(bytes.size(), written.size());
  EXPECT_TRUE(bytes == written) << "the medium does not hold the image's bytes";
  EXPECT_TRUE(bytes == ReadFile(image)) << "the image file changed";
}

INSTANTIATE_TEST_SUITE_P(Table, ImageBurnTableTest, ::testing::ValuesIn(BurnCases()), CaseName);

// What may not be burnt, refused with the handler's line (after the burn's first line where the medium
// refuses), exit 1 and the reason on standard error, the target as it was.
TEST_F(ImageBurnTest, WhatIsNoImageOrDoesNotFitIsRefusedAndTheTargetIsUntouched) {
  fs::permissions(m_scratch.Path(), fs::perms::all | fs::perms::sticky_bit);
  const std::string xorriso = ReadFile(Image("xorriso.iso"));
  const int64_t sectors = static_cast<int64_t>(xorriso.size() / 2048);
  WriteFile(Scratch("random.bin"), disc_contents::RandomBytes(64 * 2048, 3));
  WriteFile(Scratch("odd size.iso"), xorriso + "x");
  WriteFile(Scratch("cut short.iso"), xorriso.substr(0, 100 * 2048));
  WriteFile(Scratch("empty.iso"), "");
  Make({"/usr/bin/mkfifo", Scratch("fifo.iso").string()});
  Make({"/usr/bin/genisoimage", "-quiet", "-o", Scratch("later session.iso").string(), "-C", "0,5000",
        Scratch("random.bin").string()});
  // Larger than a CD, sparse: the volume fits the file, the file fits no CD.
  WriteFile(Scratch("huge.iso"), xorriso);
  fs::resize_file(Scratch("huge.iso"), 800ull << 20);
  // An image only root may read, and links of the user nobody to it and to its folder.
  WriteFile(Scratch("root only") / "secret.iso", xorriso);
  fs::permissions(Scratch("root only"), fs::perms::owner_all);
  fs::create_symlink(Scratch("root only") / "secret.iso", Scratch("link to the image"));
  fs::create_symlink(Scratch("root only"), Scratch("link to its folder"));
  if (IsRoot())
    Make({"/bin/chown", "-h", "65534:65534", Scratch("link to the image").string(),
          Scratch("link to its folder").string()});

  const std::string refused = kWriteFailed;
  const std::string byMedia = kRefusedByTheMedia;
  const std::vector<std::string> none;
  struct Case {
    std::string name;
    std::string source;  // in the scratch folder
    std::string reason;  // after "SOURCE is no disc image" when it starts with ':', else anywhere
    std::string out;
    std::vector<std::string> more;  // after the drive
    std::string target;  // "" V:, "cd" V: standing in for a CD-R, "full" V: holding a disc, "stdio"
                         // a stdio: file holding an ISO image, else an emulated disc
    bool asRootOnly;
  } cases[] = {
      {"random bytes", "random.bin", ": no ISO 9660 or UDF volume in it", refused, none, "", false},
      {"odd size", "odd size.iso", ": its size is not a multiple of 2048 bytes", refused, none, "", false},
      {"cut short", "cut short.iso",
       ": it is cut short: the volume needs " + std::to_string(sectors) + " sectors, the file holds 100",
       refused, none, "", false},
      {"later session", "later session.iso",
       ": it is laid out for a later session of a multisession disc (its root folder lies at sector 50",
       refused, none, "", false},
      {"empty", "empty.iso", ": it is empty", refused, none, "", false},
      {"fifo", "fifo.iso", ": it is a device, fifo or socket, not a regular file", refused, none, "", false},
      {"another user's link to its folder", "link to its folder/secret.iso",
       "a symbolic link that belongs to nobody", refused, none, "", true},
      {"another user's link to the image", "link to the image", "a symbolic link that belongs to nobody",
       refused, none, "", true},
      {"/vol",
       "huge.iso",
       " keeps its own volume name (\"XORRISO\"): leave /vol out",
       refused,
       {"/vol", "Mine"},
       "",
       false},
      {"too large for a CD stand-in", "huge.iso", " does not fit the medium", byMedia, none, "cd", false},
      // Both sizes are told, before the first byte.
      {"too large for the disc", "huge.iso", " the image (409600 blocks of 2 KiB) does not fit the disc (",
       byMedia, none, "CD-R", false},
      {"an image file that holds a disc", "huge.iso", " already holds a disc", byMedia, none, "full", false},
      {"a stdio: target that holds data", "huge.iso", " holds data", byMedia, none, "stdio", false},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.asRootOnly && !IsRoot()) continue;
    fs::path source = Scratch(c.source);
    std::vector<std::string> command = {BinaryPath(), "/noheader", "/write", source.string()};
    std::string setting = Setting();
    fs::path file = m_image;  // the target's bytes, before and after
    std::unique_ptr<emulated::Drive> drive;
    fs::remove(m_image);
    if (c.target == "cd") {
      setting += "#CD-R";
    } else if (c.target == "full") {
      WriteFile(m_image, xorriso);
    } else if (c.target == "stdio") {
      file = Scratch("stdio.img");
      WriteFile(file, xorriso);
      setting = "MORVADYN_RECORDERS=V:=stdio:" + file.string();
    } else if (!c.target.empty()) {
      std::string unavailable = emulated::Unavailable(m_scratch.Path());
      if (!unavailable.empty()) {
        std::cout << c.name << ": skipped, the emulated drive cannot run here: " << unavailable << "\n";
        continue;
      }
      drive.reset(new emulated::Drive(Scratch("drive")));
      drive->Insert(c.target);
      ASSERT_EQ(0, drive->Run({"/bin/true"}).exitCode);
      file = Scratch("drive") / "disc";
    }
    command.push_back(drive ? "/dev/sr0" : "V:");
    command.insert(command.end(), c.more.begin(), c.more.end());
    std::string before = fs::exists(file) ? ReadFile(file) : "missing";
    platform::ProcessResult result = drive ? drive->Run(command) : disc_contents::Run(command, {setting});
    EXPECT_EQ(c.out, result.out);
    EXPECT_EQ(1, result.exitCode);
    std::string expected = c.reason[0] != ':' ? c.reason : source.string() + " is no disc image" + c.reason;
    EXPECT_NE(std::string::npos, result.err.find(expected)) << result.err;
    std::string after = fs::exists(file) ? ReadFile(file) : "missing";
    // An image file the lock created stays empty: still a blank disc.
    EXPECT_TRUE(before == after || (before == "missing" && after.empty())) << file << " changed";
    if (drive) {
      EXPECT_EQ("", drive->State()["sessions"]);
    }
  }
}

// A signal during the burn ends it by the signal, as a folder's: the lines so far, the image file emptied,
// the recorder free for the next write.
TEST_F(ImageBurnTest, AnInterruptedBurnLeavesNoDiscAndEndsByTheSignal) {
  WriteFile(Scratch("big.iso"), ReadFile(Image("xorriso.iso")));
  fs::resize_file(Scratch("big.iso"), 512ull << 20);
  platform::ProcessResult result = Shell(
      "env --default-signal=INT \"$M\" /noheader /write \"$SCRATCH/big.iso\" V: > \"$SCRATCH/out\" & "
      "pid=$!\n" +
      std::string(kUntilWriting) + "kill -INT $pid; wait $pid; echo $?");
  EXPECT_EQ("130\n", result.out);
  EXPECT_EQ("-Burning media...\r\n", ReadFile(Scratch("out")));
  EXPECT_TRUE(HoldsNoDisc(m_image));
  fs::remove(m_image);
  EXPECT_EQ(kBurnt, Run({"/noheader", "/write", Image("xorriso.iso"), "V:"}).out);
}

// A file that shrinks or grows while it is burnt fails the burn with the reason, and no disc is left.
TEST_F(ImageBurnTest, AFileThatChangesSizeDuringTheBurnFailsIt) {
  const uint64_t size = 512ull << 20;
  for (uint64_t changed : {size / 2, size + (1 << 20)}) {
    SCOPED_TRACE(changed);
    fs::remove(m_image);
    WriteFile(Scratch("big.iso"), ReadFile(Image("xorriso.iso")));
    fs::resize_file(Scratch("big.iso"), size);
    platform::ProcessResult result = Shell(
        "\"$M\" /noheader /write \"$SCRATCH/big.iso\" V: > \"$SCRATCH/out\" & pid=$!\n" +
            std::string(kUntilWriting) +
            "kill -STOP $pid; truncate -s $SIZE \"$SCRATCH/big.iso\"; kill -CONT $pid; wait $pid; echo $?",
        {"SIZE=" + std::to_string(changed)});
    EXPECT_EQ("1\n", result.out);
    EXPECT_EQ(kRefusedByTheMedia, ReadFile(Scratch("out")));
    EXPECT_NE(std::string::npos,
              result.err.find(Scratch("big.iso").string() + " changed size while it was burnt (from " +
                              std::to_string(size) + " to " + std::to_string(changed) + " bytes)"))
        << result.err;
    EXPECT_TRUE(HoldsNoDisc(m_image));
  }
}

}  // namespace
}  // namespace e2e
