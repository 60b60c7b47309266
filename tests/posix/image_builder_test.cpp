// The posix image builder: AddTree's failure codes, what it leaves out and follows, capacity and names.
#include <gtest/gtest.h>

#include <random>

#include "platform/fake/stderr_capture.h"
#include "platform/posix/trust/pause_points.h"
#include "tests/posix/posix_fixture.h"

namespace posix_test {
namespace {

using disc_contents::WriteFile;

class ImageBuilderTest : public PosixPlatformTest {
 protected:
  ImageBuilderTest() {
    CoCreateInstance(CLSID_MsftFileSystemImage, nullptr, CLSCTX_ALL, IID_IFileSystemImage, m_image.OutVoid());
    m_image->get_Root(m_root.Out());
  }

  HRESULT AddTree(const std::string& path) { return m_root->AddTree(Bstr(path), VARIANT_FALSE); }

  bool RunningAsRoot() { return disc_contents::Run({"/usr/bin/id", "-u"}).out == "0\n"; }

  Ref<IFileSystemImage> m_image;
  Ref<IFsiDirectoryItem> m_root;
};

TEST_F(ImageBuilderTest, AddTreeFailuresCarryThePlatformsCodes) {
  WriteFile(Scratch("file.txt"), "x");
  WriteFile(Scratch("loop") / "inner" / "file.txt", "x");
  fs::create_directory_symlink(Scratch("loop"), Scratch("loop") / "inner" / "back");
  fs::create_directories(Scratch("selflink"));
  fs::create_symlink(Scratch("selflink") / "me", Scratch("selflink") / "me");
  WriteFile(Scratch("longname") / (std::string(104, 'n')), "x");
  WriteFile(Scratch("latin1") / "caf\xE9.txt", "x");
  WriteFile(Scratch("overlong") / "o\xC0\xAF", "x");
  WriteFile(Scratch("surrogate") / "a\xED\xA0\x80.txt", "x");
  WriteFile(Scratch("beyond") / "b\xF4\x90\x80\x80.txt", "x");
  WriteFile(Scratch("cut short") / "c\xE2\x82.txt", "x");
  fs::create_directories(Scratch("overlong folder") / "sub\xE0\x80\xAF");
  WriteFile(Scratch("huge") / "sparse.bin", "");
  fs::resize_file(Scratch("huge") / "sparse.bin", 10ull << 40);
  struct Case {
    std::string path;
    HRESULT result;
  } cases[] = {
      {"", IMAPI_E_INVALID_PATH},                                        // no path
      {Scratch("missing").string(), IMAPI_E_DIR_NOT_FOUND},              // no such folder
      {(Scratch("missing") / "below").string(), IMAPI_E_DIR_NOT_FOUND},  // nor its parent
      {Scratch("file.txt").string(), IMAPI_E_INVALID_PATH},              // a file, not a folder
      {Scratch("loop").string(), IMAPI_E_ISO9660_LEVELS},                // a link back to an ancestor
      {Scratch("selflink").string(), IMAPI_E_ISO9660_LEVELS},            // a link that leads to itself
      {Scratch("longname").string(), IMAPI_E_INVALID_PATH},         // a name over Joliet's 103 characters
      {Scratch("latin1").string(), IMAPI_E_INVALID_PATH},           // a name that is not UTF-8
      {Scratch("overlong").string(), IMAPI_E_INVALID_PATH},         // "/" in an overlong form
      {Scratch("surrogate").string(), IMAPI_E_INVALID_PATH},        // an encoded surrogate, U+D800
      {Scratch("beyond").string(), IMAPI_E_INVALID_PATH},           // U+110000, past Unicode
      {Scratch("cut short").string(), IMAPI_E_INVALID_PATH},        // a sequence that ends too early
      {Scratch("overlong folder").string(), IMAPI_E_INVALID_PATH},  // a folder's name, three bytes overlong
      {Scratch("huge").string(), IMAPI_E_IMAGE_SIZE_LIMIT},  // more than the 8 TiB an image can address
  };
  for (const Case& c : cases) EXPECT_EQ(c.result, AddTree(c.path)) << c.path;
  EXPECT_EQ(IMAPI_E_INVALID_PATH, m_root->AddTree(nullptr, VARIANT_FALSE));
}

TEST_F(ImageBuilderTest, UnreadableFoldersAndFilesAreReported) {
  if (RunningAsRoot()) GTEST_SKIP() << "root reads everything; the end-to-end tests cover this as nobody";
  WriteFile(Scratch("folder") / "locked" / "f.txt", "x");
  fs::permissions(Scratch("folder") / "locked", fs::perms::none);
  EXPECT_EQ(IMAPI_E_DATA_STREAM_READ_FAILURE, AddTree(Scratch("folder").string()));
  WriteFile(Scratch("files") / "secret.txt", "x");
  fs::permissions(Scratch("files") / "secret.txt", fs::perms::none);
  EXPECT_EQ(IMAPI_E_DATA_STREAM_CREATE_FAILURE, AddTree(Scratch("files").string()));
}

TEST_F(ImageBuilderTest, OverCapacityFailsAndLeavesTheImageAsItWas) {
  ASSERT_EQ(S_OK, m_image->ChooseImageDefaultsForMediaType(IMAPI_MEDIA_TYPE_CDR));
  WriteFile(Scratch("big") / "a.txt", "first");
  fs::resize_file(Scratch("big") / "a.txt", 0);
  WriteFile(Scratch("big") / "huge.bin", "");
  fs::resize_file(Scratch("big") / "huge.bin", 800ull * 1000 * 1000);  // sparse: over a CD's 700 MB
  EXPECT_EQ(IMAPI_E_IMAGE_SIZE_LIMIT, AddTree(Scratch("big").string()));

  // Nothing of the failed call stays: the same names can be added again and the result holds only them.
  WriteFile(Scratch("small") / "a.txt", "small");
  ASSERT_EQ(S_OK, AddTree(Scratch("small").string()));
  Ref<IFileSystemImageResult> result;
  ASSERT_EQ(S_OK, m_image->CreateResultImage(result.Out()));
  Ref<IStream> stream;
  ASSERT_EQ(S_OK, result->get_ImageStream(stream.Out()));
  SetRecorders("V:=" + Scratch("disc.iso").string());
  Ref<IDiscRecorder2> recorder;
  ASSERT_EQ(S_OK, OpenRecorder(Scratch("disc.iso").string(), &recorder));
  ASSERT_EQ(S_OK, WriteStream(recorder.Get(), stream.Get()));
  ASSERT_TRUE(disc_contents::ExtractWithOsirrox(Scratch("disc.iso"), Scratch("out")));
  EXPECT_TRUE(disc_contents::CompareTrees(Scratch("small"), Scratch("out")).empty());
}

TEST_F(ImageBuilderTest, TheSameNamesTwiceAreDuplicates) {
  WriteFile(Scratch("src") / "a.txt", "a");
  ASSERT_EQ(S_OK, AddTree(Scratch("src").string()));
  EXPECT_EQ(IMAPI_E_DUP_NAME, AddTree(Scratch("src").string()));
}

// Names are compared as the disc shows them: the Joliet names libisofs makes (UTF-16; controls and
// * / : ; ? \ replaced by "_"; a dot added to a file name without one), less the dots at the end that
// readers drop. Names that meet there would be renamed by libisofs, both of them: refused instead.
TEST_F(ImageBuilderTest, NamesThatMeetOnTheDiscAreDuplicates) {
  struct Case {
    std::string first, second;  // a file of each name; a name ending in "/" is a folder
    HRESULT result;
  } cases[] = {
      {"what*.txt", "what?.txt", IMAPI_E_DUP_NAME},    // both become "what_.txt"
      {"a;1", "a_1", IMAPI_E_DUP_NAME},                // ";" is Joliet's version mark
      {"tab\x01", "tab_", IMAPI_E_DUP_NAME},           // a control character
      {"x\\y", "x:y", IMAPI_E_DUP_NAME},               // backslash and colon alike
      {"report", "report.", IMAPI_E_DUP_NAME},         // "report." and "report..", both shown "report"
      {"notes", "notes./", IMAPI_E_DUP_NAME},          // a file given a dot, and a folder named with one
      {"Notes.txt", "notes.txt", S_OK},                // letter case is kept
      {"e\xCC\x81", "\xC3\xA9", S_OK},                 // "e" and a combining accent, and "é": not folded
      {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x81", S_OK},  // beyond the basic plane, as surrogate pairs
      {"a.b", "a_b", S_OK},                            // a dot inside a name stays
  };
  int n = 0;
  for (const Case& c : cases) {
    fs::path folder = Scratch("pair " + std::to_string(++n));
    for (const std::string& name : {c.first, c.second}) {
      if (name.back() == '/')
        fs::create_directories(folder / name.substr(0, name.size() - 1));
      else
        WriteFile(folder / name, name);
    }
    EXPECT_EQ(c.result, AddTree(folder.string())) << c.first << " and " << c.second;
  }
}

// An image numbers its folders in 16 bits; the folders of every AddTree call count together.
TEST_F(ImageBuilderTest, MoreFoldersThanAnImageNumbersAreTooManyDirectories) {
  // In memory where it can be had: a disk mounted with "discard" takes minutes to remove 65,000 folders.
  fs::path shm = "/dev/shm";
  fs::path base = (fs::is_directory(shm) ? shm : Scratch("")) /
                  ("morvadyn-folders-" + std::to_string(std::random_device()()));
  platform::ProcessResult made =
      disc_contents::Run({"/usr/bin/python3", "-c",
                          "import os, sys\n"
                          "for i in range(65534): os.makedirs(os.path.join(sys.argv[1], 'many', str(i)))\n"
                          "os.makedirs(os.path.join(sys.argv[1], 'one more', 'extra'))\n",
                          base.string()});
  ASSERT_EQ(0, made.exitCode) << made.err;
  EXPECT_EQ(S_OK, AddTree((base / "many").string()));  // with the root, 65,535 folders
  EXPECT_EQ(IMAPI_E_TOO_MANY_DIRS, AddTree((base / "one more").string()));
  Ref<IFileSystemImageResult> result;
  EXPECT_EQ(S_OK, m_image->CreateResultImage(result.Out()));
  disc_contents::Run({"/bin/rm", "-rf", base.string()});
}

TEST_F(ImageBuilderTest, AFolderTypedWithATrailingBackslashIsTheFolder) {
  WriteFile(Scratch("src") / "a.txt", "a");
  EXPECT_EQ(S_OK, AddTree(Scratch("src").string() + "\\"));
}

TEST_F(ImageBuilderTest, FilesOfFourGibibytesAndMoreFitTheImage) {
  WriteFile(Scratch("src") / "large.bin", "");
  fs::resize_file(Scratch("src") / "large.bin", 4ull * 1024 * 1024 * 1024 + 4096);  // sparse
  ASSERT_EQ(S_OK, AddTree(Scratch("src").string()));
  Ref<IFileSystemImageResult> result;
  EXPECT_EQ(S_OK, m_image->CreateResultImage(result.Out()));
}

TEST_F(ImageBuilderTest, PropertiesOutsideTheirRangesAreRefused) {
  EXPECT_EQ(E_INVALIDARG, m_image->put_FileSystemsToCreate(FsiFileSystemNone));
  EXPECT_EQ(E_INVALIDARG, m_image->put_FileSystemsToCreate(static_cast<FsiFileSystems>(8)));
  EXPECT_EQ(S_OK, m_image->put_FileSystemsToCreate(static_cast<FsiFileSystems>(3)));
  EXPECT_EQ(E_INVALIDARG, m_image->ChooseImageDefaultsForMediaType(IMAPI_MEDIA_TYPE_UNKNOWN));
  EXPECT_EQ(E_INVALIDARG,
            m_image->ChooseImageDefaultsForMediaType(static_cast<IMAPI_MEDIA_PHYSICAL_TYPE>(20)));
  EXPECT_EQ(S_OK, m_image->ChooseImageDefaultsForMediaType(IMAPI_MEDIA_TYPE_BDRE));
}

// Links are followed (a disc holds no links); fifos, sockets, devices and dangling links hold no data.
TEST_F(ImageBuilderTest, LinksAreFollowedAndDatalessFilesLeftOut) {
  WriteFile(Scratch("elsewhere") / "target.txt", "linked bytes");
  WriteFile(Scratch("elsewhere") / "folder" / "inside.txt", "inside");
  WriteFile(Scratch("src") / "plain.txt", "plain");
  fs::create_symlink(Scratch("elsewhere") / "target.txt", Scratch("src") / "link.txt");
  fs::create_directory_symlink(Scratch("elsewhere") / "folder", Scratch("src") / "linked folder");
  fs::create_symlink(Scratch("nowhere"), Scratch("src") / "dangling");
  ASSERT_EQ(0, disc_contents::Run({"/usr/bin/mkfifo", (Scratch("src") / "fifo").string()}).exitCode);

  SetRecorders("V:=" + Scratch("disc.iso").string());
  ASSERT_EQ(S_OK, BurnFolder(Scratch("src"), Scratch("disc.iso")));
  WriteFile(Scratch("expected") / "plain.txt", "plain");
  WriteFile(Scratch("expected") / "link.txt", "linked bytes");
  WriteFile(Scratch("expected") / "linked folder" / "inside.txt", "inside");
  ASSERT_TRUE(disc_contents::ExtractWithOsirrox(Scratch("disc.iso"), Scratch("out")));
  EXPECT_EQ(std::vector<std::string>(), disc_contents::CompareTrees(Scratch("expected"), Scratch("out")));
}

// A folder or file is found by the walk and read later, by its name: what its name leads to by then must be
// what the walk found, else nothing of it is read. The change is made, through the platform's hook, just
// before the name is looked up again: the folder walked into, a file written. The source folder itself is
// read through the descriptor its path was resolved to: a change of its name after that changes nothing.
TEST_F(ImageBuilderTest, WhatChangesBetweenTheWalkAndTheReadIsNotRead) {
  WriteFile(Scratch("elsewhere") / "f.txt", "someone else's");
  struct Case {
    std::string name;
    std::string changed;  // the path changed when it is about to be opened, relative to src
    bool atWrite;         // changed when the write reads it, not when AddTree walks
    HRESULT result;       // of AddTree, or of the write
    std::string reason;   // on standard error, after the path
  } cases[] = {
      {"a folder walked into", "sub", false, IMAPI_E_DATA_STREAM_READ_FAILURE,
       ": it is no longer the folder that was there when the walk came by"},
      {"the source folder", "", false, S_OK, ""},
      {"a file written", "sub/f.txt", true, E_FAIL,
       ": it is no longer the file that was there when the image was laid out"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::path src = Scratch("src " + std::to_string(++n));
    WriteFile(src / "sub" / "f.txt", "the walk's");  // as long as the one put in its place
    // The image is generated ahead of the write only as far as its small ring buffer reaches: a big first
    // file keeps the generator from opening the last one before the write.
    WriteFile(src / "a big first file.bin", "");
    fs::resize_file(src / "a big first file.bin", 64ull * 1024 * 1024);
    fs::path changed = c.changed.empty() ? src : src / c.changed;
    // Put aside, and something else of the same kind put at its name.
    platform::posix::SetPausePoint([&](platform::posix::PausePoint point, const std::string& path) {
      if (point != platform::posix::PausePoint::kSourceOpen || path != changed.string()) return;
      fs::rename(changed, changed.string() + " (aside)");
      if (c.changed == "sub/f.txt")
        fs::copy_file(Scratch("elsewhere") / "f.txt", changed);
      else
        fs::create_directory_symlink(Scratch("elsewhere"), changed);
    });
    Ref<IFileSystemImage> image;
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_MsftFileSystemImage, nullptr, CLSCTX_ALL, IID_IFileSystemImage,
                                     image.OutVoid()));
    Ref<IFsiDirectoryItem> root;
    ASSERT_EQ(S_OK, image->get_Root(root.Out()));
    platform::StderrCapture err(false);
    HRESULT hr = root->AddTree(Bstr(src.string()), VARIANT_FALSE);
    if (c.atWrite) {
      ASSERT_EQ(S_OK, hr);
      Ref<IFileSystemImageResult> result;
      ASSERT_EQ(S_OK, image->CreateResultImage(result.Out()));
      Ref<IStream> stream;
      ASSERT_EQ(S_OK, result->get_ImageStream(stream.Out()));
      fs::path disc = Scratch("disc " + std::to_string(n) + ".iso");
      SetRecorders("V:=" + disc.string());
      Ref<IDiscRecorder2> recorder;
      ASSERT_EQ(S_OK, OpenRecorder(disc.string(), &recorder));
      hr = WriteStream(recorder.Get(), stream.Get());
      EXPECT_TRUE(HoldsNoDisc(disc));
    }
    std::string text = err.Finish();
    platform::posix::SetPausePoint(nullptr);
    EXPECT_EQ(c.result, hr);
    if (c.reason.empty())
      EXPECT_EQ("", text);
    else
      EXPECT_NE(std::string::npos, text.find(changed.string() + c.reason)) << text;
  }
}

TEST_F(ImageBuilderTest, TheVolumeNameBecomesTheIsoVolumeId) {
  WriteFile(Scratch("src") / "a.txt", "a");
  struct Case {
    std::string name;
    std::string volumeId;
  } cases[] = {
      {"BACKUP_2026", "BACKUP_2026"},                // kept as it is
      {"lower_case", "LOWER_CASE"},                  // ISO 9660 upper-cases
      {std::string(40, 'A'), std::string(32, 'A')},  // and keeps 32 bytes
  };
  int n = 0;
  for (const Case& c : cases) {
    fs::path image = Scratch("disc" + std::to_string(++n) + ".iso");
    SetRecorders("V:=" + image.string());
    ASSERT_EQ(S_OK, BurnFolder(Scratch("src"), image, c.name));
    EXPECT_EQ(c.volumeId, disc_contents::VolumeId(image)) << c.name;
  }
}

}  // namespace
}  // namespace posix_test
