// A disc image file given to /write: what counts as an image (read through the system's stream over the
// file), and its burn as it is, with the lines of a folder's but the image build's, refused before the
// recorder is locked when it is no image or /vol is given.
#include <algorithm>
#include <cstdint>
#include <functional>

#include "disc/disc_image.h"
#include "platform/fake/stderr_capture.h"
#include "support/utf8_string.h"
#include "tests/disc/disc_fixture.h"

namespace {

const size_t kSector = 2048;

void PutLe32(std::string& bytes, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + static_cast<size_t>(i)] = static_cast<char>(value >> (8 * i));
}
void PutBe32(std::string& bytes, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + static_cast<size_t>(i)] = static_cast<char>(value >> (24 - 8 * i));
}

/// sectors sectors of zeros.
std::string Sectors(size_t sectors) { return std::string(sectors * kSector, '\0'); }

/// An ISO 9660 image of sectors sectors whose primary volume descriptor gives volume sectors, the root folder
/// at rootSector, and the volume name name.
std::string IsoImage(size_t sectors, uint32_t volume, uint32_t rootSector, const std::string& name) {
  std::string bytes = Sectors(sectors);
  size_t pvd = 16 * kSector;
  bytes.replace(pvd, 7,
                std::string("\x01"
                            "CD001\x01",
                            7));
  bytes.replace(pvd + 40, 32, (name + std::string(32, ' ')).substr(0, 32));
  PutLe32(bytes, pvd + 80, volume);
  PutBe32(bytes, pvd + 84, volume);
  bytes[pvd + 128] = 0x00;  // the logical block size, 2048, both-endian
  bytes[pvd + 129] = 0x08;
  bytes[pvd + 130] = 0x08;
  bytes[pvd + 131] = 0x00;
  bytes[pvd + 156] = 34;  // the root folder's directory record
  PutLe32(bytes, pvd + 158, rootSector);
  PutLe32(bytes, pvd + 166, kSector);
  return bytes;
}

/// Writes a UDF descriptor tag (identifier id) at sector, with its checksum.
void PutUdfTag(std::string& bytes, size_t sector, uint16_t id) {
  size_t at = sector * kSector;
  bytes[at] = static_cast<char>(id);
  bytes[at + 1] = static_cast<char>(id >> 8);
  bytes[at + 2] = 2;  // descriptor version
  PutLe32(bytes, at + 12, static_cast<uint32_t>(sector));
  unsigned sum = 0;
  for (size_t i = 0; i < 16; ++i)
    if (i != 4) sum += static_cast<unsigned char>(bytes[at + i]);
  bytes[at + 4] = static_cast<char>(sum);
}

/// A UDF image of sectors sectors: the anchor at 256, its descriptor sequence at 32 to 34 (a partition of
/// partitionEnd - 300 sectors from 300, the logical volume named by the dstring name, the terminator).
std::string UdfImage(size_t sectors, uint32_t partitionEnd, const std::string& name) {
  std::string bytes = Sectors(sectors);
  PutLe32(bytes, 256 * kSector + 16, 3 * kSector);  // the main sequence: its length and first sector
  PutLe32(bytes, 256 * kSector + 20, 32);
  PutUdfTag(bytes, 256, 2);
  PutLe32(bytes, 32 * kSector + 188, 300);
  PutLe32(bytes, 32 * kSector + 192, partitionEnd - 300);
  PutUdfTag(bytes, 32, 5);
  bytes.replace(33 * kSector + 84, name.size(), name);
  bytes[33 * kSector + 84 + 127] = static_cast<char>(name.size());
  PutUdfTag(bytes, 33, 6);
  PutUdfTag(bytes, 34, 8);
  return bytes;
}

class ImageFileTest : public DriveETest {
 protected:
  /// The path of a file of the scratch folder holding bytes.
  std::string File(const std::string& name, const std::string& bytes) {
    std::filesystem::path path = std::filesystem::path(Source()) / name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path.string();
  }
};

struct CheckCase {
  const char* name;
  std::function<std::string()> bytes;
  bool image;
  std::string text;  // the volume name of an image, or why it is none
};

void PrintTo(const CheckCase& row, std::ostream* os) { *os << row.name; }

const CheckCase kCheckCases[] = {
    {"Iso", [] { return IsoImage(40, 40, 20, "PHOTOS_2024"); }, true, "PHOTOS_2024"},
    // A partition table in front, as a hybrid image for USB sticks has: the volume decides.
    {"IsoHybrid",
     [] {
       std::string bytes = IsoImage(64, 40, 20, "HYBRID");
       bytes[510] = 0x55;
       bytes[511] = static_cast<char>(0xAA);
       return bytes;
     },
     true, "HYBRID"},
    {"IsoWithoutName", [] { return IsoImage(40, 40, 20, ""); }, true, ""},
    {"Udf8BitName", [] { return UdfImage(400, 380, "\x08W\xfcrfel"); }, true, "W\xc3\xbcrfel"},
    {"Udf16BitName", [] { return UdfImage(400, 400, std::string("\x10\x00Z\x20\xac", 5)); }, true,
     "Z\xe2\x82\xac"},
    {"Empty", [] { return std::string(); }, false, "it is empty"},
    {"OddSize", [] { return IsoImage(40, 40, 20, "X") + "!"; }, false,
     "its size is not a multiple of 2048 bytes"},
    {"OnlyTheSystemArea", [] { return Sectors(16); }, false, "no ISO 9660 or UDF volume in it"},
    {"Zeros", [] { return Sectors(300); }, false, "no ISO 9660 or UDF volume in it"},
    {"DescriptorOfAnotherVersion",
     [] {
       std::string bytes = IsoImage(40, 40, 20, "X");
       bytes[16 * kSector + 6] = 2;
       return bytes;
     },
     false, "no ISO 9660 or UDF volume in it"},
    {"IsoCutShort", [] { return IsoImage(40, 100, 20, "X"); }, false,
     "it is cut short: the volume needs 100 sectors, the file holds 40"},
    // The folders at the disc's addresses past earlier sessions, the volume the session's own sectors.
    {"IsoForALaterSession", [] { return IsoImage(40, 40, 5020, "X"); }, false,
     "it is laid out for a later session of a multisession disc (its root folder lies at sector 5020, past "
     "the file's 40)"},
    {"UdfCutShort", [] { return UdfImage(400, 900, "\x08X"); }, false,
     "it is cut short: the volume needs 900 sectors, the file holds 400"},
    {"UdfAnchorDamaged",
     [] {
       std::string bytes = UdfImage(400, 400, "\x08X");
       bytes[256 * kSector + 4] ^= 1;
       return bytes;
     },
     false, "no ISO 9660 or UDF volume in it"},
};

class DiscImageCheckTest : public ImageFileTest, public ::testing::WithParamInterface<CheckCase> {};

TEST_P(DiscImageCheckTest, TellsAnImageFromAnyOtherFile) {
  std::string path = File("image", GetParam().bytes());
  CUtf8String wide(path.c_str());
  IStream* stream = nullptr;
  ASSERT_EQ(S_OK, SHCreateStreamOnFileEx(wide.GetWide(), STGM_READ | STGM_SHARE_DENY_WRITE,
                                         FILE_ATTRIBUTE_NORMAL, FALSE, nullptr, &stream));
  std::string name;
  std::string problem;
  EXPECT_EQ(GetParam().image, CheckDiscImage(stream, &name, &problem));
  EXPECT_EQ(GetParam().text, GetParam().image ? name : problem);
  stream->Release();
}

INSTANTIATE_TEST_SUITE_P(Check, DiscImageCheckTest, ::testing::ValuesIn(kCheckCases),
                         [](const ::testing::TestParamInfo<CheckCase>& info) { return info.param.name; });

const std::string kBurned = "-Burning media...\r\n-Finalizing Session...\r\nBurn Complete!\r\n";
const std::string kNotWritten = "Fatal Error: Could not write files to disc.\r\n";

TEST_F(ImageFileTest, AnImageIsBurntAsItIsWithoutBuildingOne) {
  std::string image = IsoImage(48, 40, 20, "INSTALL");
  std::replace(image.begin() + 20 * kSector, image.end(), '\0', 'd');  // every sector its own bytes
  std::string path = File("install.iso", image);
  for (bool finalize : {false, true}) {
    SCOPED_TRACE(finalize);
    driveE.blank = true;
    driveE.burns.clear();
    std::vector<std::string> args = {"/write", path, "E:"};
    if (finalize) args.push_back("/finalize");
    CommandResult result = Run(args);
    EXPECT_EQ(kBurned, result.out);
    EXPECT_EQ(0, result.exitCode);
    ASSERT_EQ(1u, driveE.burns.size());
    // From its first byte, though the check read it first.
    EXPECT_TRUE(image == driveE.burns[0].imageFile) << driveE.burns[0].imageFile.size() << " bytes written";
    EXPECT_EQ(finalize, driveE.burns[0].forceClosed);
    EXPECT_EQ("morvadyn", driveE.burns[0].clientName);
    EXPECT_EQ("", driveE.lockOwner);
  }
  EXPECT_EQ(0u, CountCalls("CoCreateInstance(MsftFileSystemImage)"));
  EXPECT_EQ(2u, CountCalls("IDiscRecorder2::ReleaseExclusiveAccess"));
}

struct RefusalCase {
  const char* name;
  std::function<std::string()> bytes;
  std::vector<std::string> more;  // after the drive
  std::string reason;             // after the file's path
};

TEST_F(ImageFileTest, WhatIsNoImageOrComesWithAVolumeNameIsRefusedBeforeTheRecorderIsLocked) {
  const RefusalCase cases[] = {
      {"odd size",
       [] { return Sectors(40) + "x"; },
       {},
       " is no disc image: its size is not a multiple of 2048 bytes"},
      {"no volume", [] { return Sectors(40); }, {}, " is no disc image: no ISO 9660 or UDF volume in it"},
      {"/vol",
       [] { return IsoImage(40, 40, 20, "OWN_NAME"); },
       {"/vol", "Backup"},
       " is a disc image, which keeps its own volume name (\"OWN_NAME\"): leave /vol out"},
  };
  for (const RefusalCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = File("file", c.bytes());
    std::vector<std::string> args = {"/write", path, "E:"};
    args.insert(args.end(), c.more.begin(), c.more.end());
    platform::StderrCapture err(false);
    CommandResult result = Run(args);
    std::string reason = err.Finish();
    reason.erase(std::remove(reason.begin(), reason.end(), '\r'), reason.end());
    EXPECT_EQ(kNotWritten, result.out);
    EXPECT_EQ(1, result.exitCode);
    EXPECT_EQ("morvadyn: " + path + c.reason + "\n", reason);
  }
  EXPECT_EQ(0u, CountCalls("IDiscRecorder2::AcquireExclusiveAccess"));
  EXPECT_EQ(0u, CountCalls("CoCreateInstance(MsftDiscFormat2Data)"));
  EXPECT_EQ(0u, CountCalls("IDiscFormat2Data::Write"));
  EXPECT_TRUE(driveE.burns.empty());
}

TEST_F(ImageFileTest, AFailedOrRefusedWriteOfAnImageGivesBackTheLock) {
  std::string path = File("install.iso", IsoImage(40, 40, 20, "INSTALL"));
  struct Case {
    const char* name;
    std::function<void(fake::World&, fake::Recorder&)> setUp;
    std::string out;
    bool lockTaken;
  } cases[] = {
      {"held by another program", [](fake::World&, fake::Recorder& r) { r.lockOwner = "Other Burner"; },
       "Fatal Error: Other Burner has a lock on the drive\r\n" + kNotWritten, false},
      // A disc that holds data is refused before the write begins, as a folder's is before its image.
      {"media not blank", [](fake::World&, fake::Recorder& r) { r.blank = false; }, kNotWritten, true},
      {"write fails",
       [](fake::World& w, fake::Recorder&) {
         w.Inject({"IDiscFormat2Data::Write", E_IMAPI_LOSS_OF_STREAMING});
       },
       "-Burning media...\r\n" + kNotWritten, true},
      {"writer not created",
       [](fake::World& w, fake::Recorder&) {
         w.Inject({"CoCreateInstance(MsftDiscFormat2Data)", E_FAIL});
       },
       kNotWritten, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fake::World local;
    fake::Recorder& recorder = local.AddRecorder("recorder-E", {"E:\\"});
    c.setUp(local, recorder);
    std::string owner = recorder.lockOwner;
    CommandResult result = Run({"/write", path, "E:"});
    EXPECT_EQ(c.out, result.out);
    EXPECT_EQ(1, result.exitCode);
    EXPECT_EQ(c.lockTaken ? 1u : 0u,
              local.CallsStartingWith("IDiscRecorder2::ReleaseExclusiveAccess").size());
    EXPECT_EQ(owner, recorder.lockOwner);
    EXPECT_TRUE(recorder.burns.empty());
    EXPECT_EQ(std::vector<std::string>{}, local.LiveObjects());
    EXPECT_EQ(std::vector<std::string>{}, local.LedgerProblems());
  }
}

}  // namespace
