// Writing and erasing image-file recorders: what a reader finds on the disc, and what a refused or failed
// write or an erase leaves in the file.
#include <gtest/gtest.h>

#include "platform/fake/stderr_capture.h"
#include "platform/interface_defaults.h"
#include "tests/posix/posix_fixture.h"

namespace posix_test {
namespace {

using disc_contents::ReadFile;
using disc_contents::WriteFile;

class ImageWriteTest : public PosixPlatformTest {
 protected:
  ImageWriteTest() : m_image(Scratch("disc.iso")) {
    SetRecorders("V:=" + m_image.string() + ";R:=" + Scratch("cdr.iso").string() +
                 "#CD-R;P:=" + Scratch("pressed.iso").string() + "#CD-ROM");
    WriteFile(Scratch("src") / "file.txt", "some data");
  }

  fs::path m_image;
};

// A stream that is not the platform's own.
struct ForeignStream : platform::InterfaceDefaults<IStream> {
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    *ppv = nullptr;
    if (riid != IID_IUnknown && riid != IID_IStream) return E_NOINTERFACE;
    *ppv = this;
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
};

TEST_F(ImageWriteTest, ReadersFindEveryNameAndByteOfTheSource) {
  disc_contents::MakeAwkwardTree(Scratch("tree"));
  ASSERT_EQ(S_OK, BurnFolder(Scratch("tree"), m_image, "AWKWARD"));
  ASSERT_TRUE(disc_contents::ExtractWithOsirrox(m_image, Scratch("osirrox")));
  EXPECT_EQ(std::vector<std::string>(), disc_contents::CompareTrees(Scratch("tree"), Scratch("osirrox")));
  ASSERT_TRUE(disc_contents::ExtractWithBsdtar(m_image, Scratch("bsdtar")));
  EXPECT_EQ(std::vector<std::string>(), disc_contents::CompareTrees(Scratch("tree"), Scratch("bsdtar")));
}

TEST_F(ImageWriteTest, AFileHoldingADiscIsNeverOverwritten) {
  std::string old = disc_contents::RandomBytes(100000, 7);
  WriteFile(m_image, old);
  Ref<IDiscRecorder2> recorder;
  ASSERT_EQ(S_OK, OpenRecorder(m_image.string(), &recorder));
  Ref<IStream> stream;
  ASSERT_EQ(S_OK, BuildImage(Scratch("src"), IMAPI_MEDIA_TYPE_DISK, "T", &stream));
  EXPECT_EQ(E_IMAPI_DF2DATA_MEDIA_NOT_BLANK, WriteStream(recorder.Get(), stream.Get()));
  EXPECT_EQ(old, ReadFile(m_image));
}

// An image file is read through the descriptor its stream was opened with: a file put at its name meanwhile
// is not what is burnt. Its stream reads, seeks and tells its size as the system's does.
TEST_F(ImageWriteTest, AnImageFileIsReadThroughTheDescriptorItWasOpenedWith) {
  const std::string image = disc_contents::RandomBytes(40 * 2048, 3);
  WriteFile(Scratch("install.iso"), image);
  Ref<IStream> stream;
  ASSERT_EQ(S_OK, SHCreateStreamOnFileEx(Wide(Scratch("install.iso").string()).data(), STGM_READ, 0, FALSE,
                                         nullptr, stream.Out()));
  STATSTG stat{};
  ASSERT_EQ(S_OK, stream->Stat(&stat, STATFLAG_NONAME));
  EXPECT_EQ(image.size(), stat.cbSize.QuadPart);
  LARGE_INTEGER at;
  at.QuadPart = -2;
  ULARGE_INTEGER now{};
  ASSERT_EQ(S_OK, stream->Seek(at, STREAM_SEEK_END, &now));
  EXPECT_EQ(image.size() - 2, now.QuadPart);
  char tail[4] = {};
  ULONG got = 0;
  EXPECT_EQ(S_FALSE, stream->Read(tail, 4, &got));
  EXPECT_EQ(image.substr(image.size() - 2), std::string(tail, got));

  fs::rename(Scratch("install.iso"), Scratch("install.old"));
  WriteFile(Scratch("install.iso"), disc_contents::RandomBytes(40 * 2048, 4));
  Ref<IDiscRecorder2> recorder;
  ASSERT_EQ(S_OK, OpenRecorder(m_image.string(), &recorder));
  ASSERT_EQ(S_OK, WriteStream(recorder.Get(), stream.Get()));
  EXPECT_TRUE(image == ReadFile(m_image));
}

TEST_F(ImageWriteTest, EraseEmptiesTheFileForTheNextWrite) {
  ASSERT_EQ(S_OK, BurnFolder(Scratch("src"), m_image));
  Ref<IDiscRecorder2> recorder;
  ASSERT_EQ(S_OK, OpenRecorder(m_image.string(), &recorder));
  ASSERT_EQ(S_OK, Erase(recorder.Get()));
  EXPECT_EQ(0u, fs::file_size(m_image));
  WriteFile(Scratch("src2") / "second.txt", "second");
  ASSERT_EQ(S_OK, BurnFolder(Scratch("src2"), m_image));
  ASSERT_TRUE(disc_contents::ExtractWithOsirrox(m_image, Scratch("out")));
  EXPECT_EQ(std::vector<std::string>(), disc_contents::CompareTrees(Scratch("src2"), Scratch("out")));
}

TEST_F(ImageWriteTest, AFileThatVanishesOrChangesSizeBeforeTheWriteFailsItAndLeavesTheFileEmpty) {
  struct Case {
    const char* what;
    size_t bytes;
    void (*change)(const fs::path& file);  // done between building the image and writing it
  };
  const Case cases[] = {
      {"vanishes", 100000, [](const fs::path& file) { fs::remove(file); }},
      {"grows", 100000,
       [](const fs::path& file) { fs::resize_file(file, 100001); }},  // its last block is read
      {"shrinks", 100000,
       [](const fs::path& file) { fs::resize_file(file, 99999); }},  // the same block, short
      {"grows from empty", 0, [](const fs::path& file) { fs::resize_file(file, 1); }},
      // a size the file is read in whole blocks of, so the growth shows only past the last of them
      {"grows from 256 KiB", 262144, [](const fs::path& file) { fs::resize_file(file, 262145); }},
  };
  Ref<IDiscRecorder2> recorder;
  ASSERT_EQ(S_OK, OpenRecorder(m_image.string(), &recorder));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The image is generated ahead of the write only as far as its small ring buffer reaches: a big first
    // file keeps the generator from opening the last one before the write.
    fs::path src = Scratch(std::string("changing ") + c.what);
    WriteFile(src / "a big first file.bin", "");
    fs::resize_file(src / "a big first file.bin", 64ull * 1024 * 1024);
    WriteFile(src / "z changing.bin", disc_contents::RandomBytes(c.bytes, 9));
    Ref<IStream> stream;
    ASSERT_EQ(S_OK, BuildImage(src, IMAPI_MEDIA_TYPE_DISK, "T", &stream));
    c.change(src / "z changing.bin");
    EXPECT_TRUE(FAILED(WriteStream(recorder.Get(), stream.Get())));
    EXPECT_TRUE(HoldsNoDisc(m_image));
  }
}

TEST_F(ImageWriteTest, MediaOfTheImageEntryLimitWritesAndErases) {
  WriteFile(Scratch("big") / "huge.bin", "");
  fs::resize_file(Scratch("big") / "huge.bin", 800ull * 1000 * 1000);  // sparse: over a CD's 700 MB
  Ref<IStream> stream;
  ASSERT_EQ(S_OK, BuildImage(Scratch("big"), IMAPI_MEDIA_TYPE_DISK, "T", &stream));
  Ref<IDiscRecorder2> cdr;
  ASSERT_EQ(S_OK, OpenRecorder(Scratch("cdr.iso").string(), &cdr));
  platform::StderrCapture err(false);
  EXPECT_EQ(E_IMAPI_DF2DATA_STREAM_TOO_LARGE_FOR_CURRENT_MEDIA, WriteStream(cdr.Get(), stream.Get()));
  EXPECT_TRUE(HoldsNoDisc(Scratch("cdr.iso")));
  EXPECT_EQ(E_IMAPI_ERASE_MEDIA_IS_NOT_SUPPORTED, Erase(cdr.Get()));  // a CD-R cannot be erased

  Ref<IDiscRecorder2> pressed;
  ASSERT_EQ(S_OK, OpenRecorder(Scratch("pressed.iso").string(), &pressed));
  Ref<IStream> small;
  ASSERT_EQ(S_OK, BuildImage(Scratch("src"), IMAPI_MEDIA_TYPE_DISK, "T", &small));
  EXPECT_EQ(E_IMAPI_DF2DATA_MEDIA_IS_NOT_SUPPORTED, WriteStream(pressed.Get(), small.Get()));
  // Each refusal's reason, with both sizes for an image built for no medium in particular.
  const std::string cdrName = Scratch("cdr.iso").string() + " (#CD-R)";
  EXPECT_EQ(
      "morvadyn: " + cdrName +
          ": the image (390658 blocks of 2 KiB (763.0 MiB)) does not fit the medium (359847 blocks of 2 "
          "KiB (702.8 MiB))\n"
          "morvadyn: " +
          cdrName +
          " stands in for media that cannot be erased; rewritable ones can: CD-RW, DVD-RAM, DVD+RW, "
          "DVD-RW, DISK, DVD+RW-DL, HD-DVD-RAM, BD-RE\n"
          "morvadyn: " +
          Scratch("pressed.iso").string() +
          " (#CD-ROM) stands in for pressed media, which cannot be written: name a recordable medium "
          "after its \"#\"\n",
      err.Finish());
}

TEST_F(ImageWriteTest, OnlyThePlatformsOwnStreamsAndRecordersAreTaken) {
  Ref<IDiscRecorder2> recorder;
  ASSERT_EQ(S_OK, OpenRecorder(m_image.string(), &recorder));
  ForeignStream foreign;
  EXPECT_EQ(E_IMAPI_DF2DATA_STREAM_NOT_SUPPORTED, WriteStream(recorder.Get(), &foreign));
  EXPECT_FALSE(fs::exists(m_image));

  Ref<IDiscRecorder2> uninitialised;
  ASSERT_EQ(S_OK, CoCreateInstance(CLSID_MsftDiscRecorder2, nullptr, CLSCTX_INPROC_SERVER, IID_IDiscRecorder2,
                                   uninitialised.OutVoid()));
  Ref<IDiscFormat2Data> writer;
  ASSERT_EQ(S_OK, CoCreateInstance(CLSID_MsftDiscFormat2Data, nullptr, CLSCTX_INPROC_SERVER,
                                   IID_IDiscFormat2Data, writer.OutVoid()));
  EXPECT_EQ(E_IMAPI_DF2DATA_RECORDER_NOT_SUPPORTED, writer->put_Recorder(uninitialised.Get()));
}

TEST_F(ImageWriteTest, AStreamIsWrittenOnce) {
  Ref<IDiscRecorder2> recorder;
  ASSERT_EQ(S_OK, OpenRecorder(m_image.string(), &recorder));
  Ref<IStream> stream;
  ASSERT_EQ(S_OK, BuildImage(Scratch("src"), IMAPI_MEDIA_TYPE_DISK, "T", &stream));
  ASSERT_EQ(S_OK, WriteStream(recorder.Get(), stream.Get()));
  ASSERT_EQ(S_OK, Erase(recorder.Get()));
  EXPECT_EQ(E_IMAPI_DF2DATA_STREAM_NOT_SUPPORTED, WriteStream(recorder.Get(), stream.Get()));
}

}  // namespace
}  // namespace posix_test
