// Verification of a write: the comparison of a written image with the checksums of the bytes sent, for a
// byte changed or an image cut short, at each level; and the data writer's verification level, its
// progress events and the read-back it reports.
#include "platform/posix/writing/write_verification.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>

#include "platform/interface_defaults.h"
#include "platform/posix/image/image_stream.h"
#include "tests/posix/posix_fixture.h"

namespace posix_test {
namespace {

using disc_contents::ReadFile;
using disc_contents::WriteFile;
using platform::posix::SessionReader;
using platform::posix::VerifyWrite;
using platform::posix::WriteChecksums;

// The system area and volume descriptors of an image: what a quick check reads at the start.
const int64_t kHeadSectors = 20;

class WriteVerificationTest : public PosixPlatformTest {
 protected:
  WriteVerificationTest() : m_image(Scratch("disc.iso")) {
    SetRecorders("V:=" + m_image.string());
    // Large enough that the middle of the file lies outside what a quick check reads.
    WriteFile(Scratch("src") / "big.bin", disc_contents::RandomBytes(24 << 20, 11));
    WriteFile(Scratch("src") / "small.txt", "some data");
  }
  ~WriteVerificationTest() override { unsetenv("MORVADYN_VERIFY"); }

  fs::path m_image;
};

// A reader over the bytes of an image, counting its reads.
SessionReader ReaderOf(const std::string& image, int* reads) {
  return [&image, reads](int64_t sector, int64_t count, unsigned char* out) {
    ++*reads;
    size_t from = static_cast<size_t>(sector * 2048);
    size_t bytes = static_cast<size_t>(count * 2048);
    if (from + bytes > image.size()) return false;
    std::copy(image.begin() + static_cast<long>(from), image.begin() + static_cast<long>(from + bytes), out);
    return true;
  };
}

struct DamageCase {
  const char* name;
  IMAPI_BURN_VERIFICATION_LEVEL level;
  std::function<void(std::string&)> damage;
  std::string reason;  // the start of the reason; "" when the check passes
};

void PrintTo(const DamageCase& row, std::ostream* os) { *os << row.name; }

void FlipByte(std::string& image, size_t at) { image[at] = static_cast<char>(image[at] ^ 0x01); }

const char kDiffers[] = "the written disc differs from the data sent to it";
const char kUnreadable[] = "the written disc could not be read back";

const DamageCase kDamageCases[] = {
    // An intact image passes at every level.
    {"IntactFull", IMAPI_BURN_VERIFICATION_FULL, [](std::string&) {}, ""},
    {"IntactQuick", IMAPI_BURN_VERIFICATION_QUICK, [](std::string&) {}, ""},
    // One byte in the middle of a file's data: a full check finds it; a quick one reads only the start and
    // the end, by design.
    {"FullFindsAByteInTheData", IMAPI_BURN_VERIFICATION_FULL,
     [](std::string& image) { FlipByte(image, image.size() / 2); }, kDiffers},
    {"QuickLeavesTheMiddleUnread", IMAPI_BURN_VERIFICATION_QUICK,
     [](std::string& image) { FlipByte(image, image.size() / 2); }, ""},
    // The primary volume descriptor and the last sector are in every check.
    {"QuickFindsAByteInTheVolumeDescriptor", IMAPI_BURN_VERIFICATION_QUICK,
     [](std::string& image) { FlipByte(image, 16 * 2048 + 40); }, kDiffers},
    {"QuickFindsAByteInTheLastSector", IMAPI_BURN_VERIFICATION_QUICK,
     [](std::string& image) { FlipByte(image, image.size() - 1); }, kDiffers},
    // An image cut short cannot be read to its end.
    {"FullFindsTheImageCutShort", IMAPI_BURN_VERIFICATION_FULL,
     [](std::string& image) { image.resize(image.size() - 300 * 2048); }, kUnreadable},
    {"QuickFindsTheImageCutShort", IMAPI_BURN_VERIFICATION_QUICK,
     [](std::string& image) { image.resize(image.size() - 2048); }, kUnreadable},
};

class DamagedImageTest : public WriteVerificationTest, public ::testing::WithParamInterface<DamageCase> {};

TEST_P(DamagedImageTest, FailsTheCheckThatReadsTheDamage) {
  ASSERT_EQ(S_OK, BurnFolder(Scratch("src"), m_image));
  std::string image = ReadFile(m_image);
  // The checksums of the bytes as they were sent, taken in pieces that do not fall on block boundaries.
  WriteChecksums sums;
  for (size_t at = 0; at < image.size(); at += 100000)
    sums.Add(reinterpret_cast<const unsigned char*>(image.data()) + at,
             std::min<size_t>(100000, image.size() - at));
  GetParam().damage(image);
  int reads = 0;
  std::string reason = VerifyWrite(sums, GetParam().level, kHeadSectors, ReaderOf(image, &reads));
  EXPECT_EQ(GetParam().reason, reason.substr(0, GetParam().reason.size())) << reason;
  EXPECT_EQ(GetParam().reason.empty(), reason.empty()) << reason;
}

INSTANTIATE_TEST_SUITE_P(Verification, DamagedImageTest, ::testing::ValuesIn(kDamageCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(VerificationLevels, QuickReadsTheStartAndTheEndFullEverythingNoneNothing) {
  using platform::posix::BlocksToVerify;
  EXPECT_EQ(std::vector<int64_t>{}, BlocksToVerify(40, IMAPI_BURN_VERIFICATION_NONE, 20));
  EXPECT_EQ(40u, BlocksToVerify(40, IMAPI_BURN_VERIFICATION_FULL, 20).size());
  // The head's 300 sectors take two blocks of 256; then the last 16 blocks.
  std::vector<int64_t> quick = BlocksToVerify(40, IMAPI_BURN_VERIFICATION_QUICK, 300);
  std::vector<int64_t> expected{0, 1};
  for (int64_t block = 24; block < 40; ++block) expected.push_back(block);
  EXPECT_EQ(expected, quick);
  // A session shorter than the tail is read whole once.
  EXPECT_EQ((std::vector<int64_t>{0, 1, 2}), BlocksToVerify(3, IMAPI_BURN_VERIFICATION_QUICK, 20));
}

// What a quick check reads first ends where the files' data begin: the volume descriptors and the root
// directories of both trees lie before it, the files' bytes after it.
TEST_F(WriteVerificationTest, QuickCheckHeadEndsWhereTheFilesBegin) {
  Ref<IStream> stream;
  ASSERT_EQ(S_OK, BuildImage(Scratch("src"), IMAPI_MEDIA_TYPE_DISK, "T", &stream));
  int64_t dataStart = platform::posix::OwnStream(stream.Get())->DataStart();
  stream.Reset();
  ASSERT_EQ(S_OK, BurnFolder(Scratch("src"), m_image));
  std::string image = ReadFile(m_image);
  auto lba = [&](size_t at) {
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(image.data()) + at;
    return int64_t{bytes[0]} | int64_t{bytes[1]} << 8 | int64_t{bytes[2]} << 16 | int64_t{bytes[3]} << 24;
  };
  // The root directory record sits at byte 156 of the primary (sector 16) and Joliet (17) descriptors.
  EXPECT_LT(lba(16 * 2048 + 156 + 2), dataStart);
  EXPECT_LT(lba(17 * 2048 + 156 + 2), dataStart);
  size_t small = image.find("some data");
  size_t big = image.find(ReadFile(Scratch("src") / "big.bin").substr(0, 4096));
  ASSERT_NE(std::string::npos, small);
  ASSERT_NE(std::string::npos, big);
  EXPECT_GE(static_cast<int64_t>(std::min(small, big)), dataStart * 2048);
}

// Records what the data writer's events report.
class RecordingSink : public platform::DispatchDefaults<DDiscFormat2DataEvents> {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    *ppv = nullptr;
    if (riid != IID_IUnknown && riid != IID_IDispatch && riid != IID_DDiscFormat2DataEvents)
      return E_NOINTERFACE;
    *ppv = static_cast<DDiscFormat2DataEvents*>(this);
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(++refs); }
  ULONG STDMETHODCALLTYPE Release() override { return static_cast<ULONG>(--refs); }
  HRESULT STDMETHODCALLTYPE Update(IDispatch*, IDispatch* progress) override {
    Ref<IDiscFormat2DataEventArgs> arguments;
    EXPECT_EQ(S_OK, progress->QueryInterface(IID_IDiscFormat2DataEventArgs, arguments.OutVoid()));
    Event event{};
    arguments->get_CurrentAction(&event.action);
    arguments->get_StartLba(&event.start);
    arguments->get_SectorCount(&event.count);
    arguments->get_LastWrittenLba(&event.lastWritten);
    arguments->get_LastReadLba(&event.lastRead);
    events.push_back(event);
    return S_OK;
  }

  struct Event {
    IMAPI_FORMAT2_DATA_WRITE_ACTION action;
    LONG start, count, lastWritten, lastRead;
  };
  std::vector<Event> events;
  long refs = 1;
};

TEST_F(WriteVerificationTest, LevelDefaultsToQuickForEveryRecorderAndFollowsTheSettingAndThePut) {
  Ref<IDiscRecorder2> recorder;
  ASSERT_EQ(S_OK, OpenRecorder(m_image.string(), &recorder));
  Ref<IDiscFormat2Data> writer;
  ASSERT_EQ(S_OK, CoCreateInstance(CLSID_MsftDiscFormat2Data, nullptr, CLSCTX_INPROC_SERVER,
                                   IID_IDiscFormat2Data, writer.OutVoid()));
  Ref<IBurnVerification> verification;
  ASSERT_EQ(S_OK, writer->QueryInterface(IID_IBurnVerification, verification.OutVoid()));
  IMAPI_BURN_VERIFICATION_LEVEL level = IMAPI_BURN_VERIFICATION_NONE;
  EXPECT_EQ(S_OK, verification->get_BurnVerificationLevel(&level));
  EXPECT_EQ(IMAPI_BURN_VERIFICATION_QUICK, level);
  // An image file too: its read-back reads its disk.
  ASSERT_EQ(S_OK, writer->put_Recorder(recorder.Get()));
  EXPECT_EQ(S_OK, verification->get_BurnVerificationLevel(&level));
  EXPECT_EQ(IMAPI_BURN_VERIFICATION_QUICK, level);
  setenv("MORVADYN_VERIFY", "full", 1);
  EXPECT_EQ(S_OK, verification->get_BurnVerificationLevel(&level));
  EXPECT_EQ(IMAPI_BURN_VERIFICATION_FULL, level);
  // A level put by the caller wins over the setting; a value that is no level is refused.
  EXPECT_EQ(S_OK, verification->put_BurnVerificationLevel(IMAPI_BURN_VERIFICATION_NONE));
  EXPECT_EQ(E_INVALIDARG,
            verification->put_BurnVerificationLevel(static_cast<IMAPI_BURN_VERIFICATION_LEVEL>(3)));
  EXPECT_EQ(S_OK, verification->get_BurnVerificationLevel(&level));
  EXPECT_EQ(IMAPI_BURN_VERIFICATION_NONE, level);
}

TEST_F(WriteVerificationTest, EventsReportTheWriteToItsLastSectorThenTheReadBackThenCompletion) {
  struct Row {
    const char* setting;
    bool verified;
  } kRows[] = {{"full", true}, {"none", false}};
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.setting);
    fs::remove(m_image);
    setenv("MORVADYN_VERIFY", row.setting, 1);
    Ref<IDiscRecorder2> recorder;
    ASSERT_EQ(S_OK, OpenRecorder(m_image.string(), &recorder));
    Ref<IStream> stream;
    ASSERT_EQ(S_OK, BuildImage(Scratch("src"), IMAPI_MEDIA_TYPE_DISK, "T", &stream));
    Ref<IDiscFormat2Data> writer;
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_MsftDiscFormat2Data, nullptr, CLSCTX_INPROC_SERVER,
                                     IID_IDiscFormat2Data, writer.OutVoid()));
    ASSERT_EQ(S_OK, writer->put_Recorder(recorder.Get()));
    ASSERT_EQ(S_OK, writer->put_ClientName(Bstr("morvadyn")));
    Ref<IConnectionPointContainer> container;
    ASSERT_EQ(S_OK, writer->QueryInterface(IID_IConnectionPointContainer, container.OutVoid()));
    Ref<IConnectionPoint> point;
    EXPECT_NE(S_OK, container->FindConnectionPoint(IID_DDiscFormat2EraseEvents, point.Out()));
    ASSERT_EQ(S_OK, container->FindConnectionPoint(IID_DDiscFormat2DataEvents, point.Out()));
    RecordingSink sink;
    DWORD cookie = 0;
    ASSERT_EQ(S_OK, point->Advise(&sink, &cookie));
    ASSERT_EQ(S_OK, writer->Write(stream.Get()));
    EXPECT_EQ(S_OK, point->Unadvise(cookie));
    EXPECT_EQ(1, sink.refs);

    LONG sectors = static_cast<LONG>(fs::file_size(m_image) / 2048);
    ASSERT_FALSE(sink.events.empty());
    EXPECT_EQ(IMAPI_FORMAT2_DATA_WRITE_ACTION_VALIDATING_MEDIA, sink.events.front().action);
    EXPECT_EQ(IMAPI_FORMAT2_DATA_WRITE_ACTION_COMPLETED, sink.events.back().action);
    auto last = [&](IMAPI_FORMAT2_DATA_WRITE_ACTION action) {
      auto found = std::find_if(sink.events.rbegin(), sink.events.rend(),
                                [action](const RecordingSink::Event& e) { return e.action == action; });
      return found == sink.events.rend() ? nullptr : &*found;
    };
    const RecordingSink::Event* written = last(IMAPI_FORMAT2_DATA_WRITE_ACTION_WRITING_DATA);
    ASSERT_NE(nullptr, written);
    EXPECT_EQ(0, written->start);
    EXPECT_EQ(sectors, written->count);
    EXPECT_EQ(sectors, written->lastWritten);
    const RecordingSink::Event* verified = last(IMAPI_FORMAT2_DATA_WRITE_ACTION_VERIFYING);
    EXPECT_EQ(row.verified, verified != nullptr);
    if (verified != nullptr) {
      EXPECT_EQ(sectors, verified->lastRead);
    }
  }
}

}  // namespace
}  // namespace posix_test
