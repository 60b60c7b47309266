// Recorder discovery of the posix platform: the recorder setting, unique ids, names and media of image files.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/fake/stderr_capture.h"
#include "tests/posix/posix_fixture.h"

namespace posix_test {
namespace {

using RecorderDiscoveryTest = PosixPlatformTest;

struct Master {
  VARIANT_BOOL supported = VARIANT_FALSE;
  LONG count = 0;
  std::vector<std::string> ids;
};

Master Discover() {
  Master master;
  Ref<IDiscMaster2> object;
  EXPECT_EQ(S_OK, CoCreateInstance(CLSID_MsftDiscMaster2, nullptr, CLSCTX_INPROC_SERVER, IID_IDiscMaster2,
                                   object.OutVoid()));
  EXPECT_EQ(S_OK, object->get_IsSupportedEnvironment(&master.supported));
  EXPECT_EQ(S_OK, object->get_Count(&master.count));
  for (LONG i = 0; i < master.count; ++i) {
    BSTR id = nullptr;
    EXPECT_EQ(S_OK, object->get_Item(i, &id));
    master.ids.push_back(Narrow(id));
    SysFreeString(id);
  }
  return master;
}

std::vector<std::string> VolumePaths(IDiscRecorder2* recorder) {
  SAFEARRAY* paths = nullptr;
  EXPECT_EQ(S_OK, recorder->get_VolumePathNames(&paths));
  return TakeTexts(paths);
}

TEST_F(RecorderDiscoveryTest, SettingEntriesAreRecordersInOrderWithTheirNames) {
  std::string a = Scratch("a.iso").string();
  std::string b = Scratch("b.iso").string();
  // Two entries for one target make one recorder with both drive names; a media suffix is not a name.
  SetRecorders("V:=" + a + ";;" + b + "#CD-R;w:=" + a);
  Master master = Discover();
  ASSERT_GE(master.count, 2);
  EXPECT_NE(VARIANT_FALSE, master.supported);
  EXPECT_EQ(a, master.ids[0]);
  EXPECT_EQ(b, master.ids[1]);

  Ref<IDiscRecorder2> first;
  ASSERT_EQ(S_OK, OpenRecorder(master.ids[0], &first));
  EXPECT_EQ((std::vector<std::string>{a + "\\", "V:\\", "w:\\"}), VolumePaths(first.Get()));
  Ref<IDiscRecorder2> second;
  ASSERT_EQ(S_OK, OpenRecorder(master.ids[1], &second));
  EXPECT_EQ((std::vector<std::string>{b + "\\"}), VolumePaths(second.Get()));
}

TEST_F(RecorderDiscoveryTest, WithoutRecordersTheEnvironmentIsUnsupported) {
  SetRecorders("");
  Master master = Discover();
  if (master.count > 0) GTEST_SKIP() << "this machine has an optical drive";
  EXPECT_EQ(VARIANT_FALSE, master.supported);
}

TEST_F(RecorderDiscoveryTest, ImagePathsBecomeAbsoluteRealPaths) {
  fs::create_directories(Scratch("real"));
  fs::create_directory_symlink(Scratch("real"), Scratch("link"));
  // The image need not exist yet: its folder is resolved and its name kept.
  SetRecorders("V:=" + (Scratch("link") / "disc.iso").string());
  Master master = Discover();
  ASSERT_GE(master.count, 1);
  EXPECT_EQ((fs::canonical(Scratch("real")) / "disc.iso").string(), master.ids[0]);
}

TEST_F(RecorderDiscoveryTest, InitializeTakesOnlyKnownIdsAndOnlyOnce) {
  std::string image = Scratch("a.iso").string();
  SetRecorders("V:=" + image);
  Ref<IDiscRecorder2> recorder;
  EXPECT_EQ(E_INVALIDARG, OpenRecorder("W:", &recorder));
  ASSERT_EQ(S_OK, OpenRecorder(image, &recorder));
  EXPECT_EQ(E_UNEXPECTED, recorder->InitializeDiscRecorder(Bstr(image)));
}

// A path that no recorder has as its id names an image file of its own, under the rules of the setting's:
// the folder must exist, and what is there must be missing, empty or a disc image; a recorder of the
// setting named another way is that recorder. Anything else is refused with its reason on standard error.
TEST_F(RecorderDiscoveryTest, APathIsAnImageFileOfItsOwnWhenItCanBeOne) {
  const std::string v = Scratch("v.iso").string();
  SetRecorders("V:=" + v + "#CD-R");
  disc_contents::WriteFile(Scratch("empty.iso"), "");
  std::string image(34 * 1024, '\0');
  image.replace(32 * 1024, 6,
                "\x01"
                "CD001");
  disc_contents::WriteFile(Scratch("image.iso"), image);
  disc_contents::WriteFile(Scratch("notes.txt"), "notes");
  fs::create_directories(Scratch("folder"));
  fs::create_symlink(Scratch("empty.iso"), Scratch("link.iso"));
  struct Case {
    std::string id;
    std::vector<std::string> names;  // the recorder's names; none: refused
    std::string err;                 // what standard error holds after "morvadyn: "
  } cases[] = {
      {Scratch("new.iso").string(), {Scratch("new.iso").string() + "\\"}, ""},  // made when written
      {Scratch("empty.iso").string(), {Scratch("empty.iso").string() + "\\"}, ""},
      {Scratch("image.iso").string(), {Scratch("image.iso").string() + "\\"}, ""},     // holds a disc
      {Scratch("new.iso").string() + "\\", {Scratch("new.iso").string() + "\\"}, ""},  // a drive's backslash
      {Scratch(".").string() + "/v.iso", {v + "\\", "V:\\"}, ""},  // V: by another path, with its medium
      {Scratch("notes.txt").string(),
       {},
       Scratch("notes.txt").string() +
           " cannot be an image file: it is not empty and holds no disc image (no ISO 9660 or UDF volume)"},
      {Scratch("folder").string(),
       {},
       Scratch("folder").string() + " cannot be an image file: it is a folder"},
      {Scratch("link.iso").string(),
       {},
       Scratch("link.iso").string() +
           " cannot be an image file: it is a symbolic link (name the file it leads to)"},
      {Scratch("none/x.iso").string(),
       {},
       Scratch("none/x.iso").string() + " cannot be an image file: " + Scratch("none").string() +
           " does not exist"},
      {"/dev/morvadyn-no-such-drive", {}, "no drive at /dev/morvadyn-no-such-drive"},
      {"W:", {}, ""},  // a drive name no recorder has: the lookup says so
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    platform::StderrCapture err(false);
    Ref<IDiscRecorder2> recorder;
    HRESULT hr = OpenRecorder(c.id, &recorder);
    std::string said = err.Finish();
    EXPECT_EQ(c.err.empty() ? "" : "morvadyn: " + c.err + "\n", said);
    if (c.names.empty()) {
      EXPECT_EQ(E_INVALIDARG, hr);
      continue;
    }
    ASSERT_EQ(S_OK, hr);
    EXPECT_EQ(c.names, VolumePaths(recorder.Get()));
  }
  EXPECT_FALSE(fs::exists(Scratch("new.iso")));
  EXPECT_FALSE(fs::exists("/dev/morvadyn-no-such-drive"));
  EXPECT_EQ("notes", disc_contents::ReadFile(Scratch("notes.txt")));
}

// An entry of the device folder that leads to no device node stands for a drive that is not there: it is no
// recorder (never an image file, which would fill the device folder's memory and pass for the drive), the
// setting's other entries still are, and a command that names it learns why.
TEST_F(RecorderDiscoveryTest, AnEntryOfTheDeviceFolderIsADeviceOrNoRecorder) {
  const std::string v = Scratch("v.iso").string();
  SetRecorders("E:=/dev/morvadyn-no-such-drive;L:=stdio:/dev/morvadyn-no-such-disk;V:=" + v);
  Master master = Discover();
  ASSERT_GE(master.count, 1);
  EXPECT_EQ(v, master.ids[0]);
  EXPECT_EQ(0, std::count(master.ids.begin(), master.ids.end(), "/dev/morvadyn-no-such-drive"));
  struct Case {
    std::string id;
    std::string err;
  } cases[] = {
      {"E:", "no drive at /dev/morvadyn-no-such-drive (MORVADYN_RECORDERS names it E:)"},
      {"l:\\", "no device at /dev/morvadyn-no-such-disk (MORVADYN_RECORDERS names it l:\\)"},  // any case
      {"/dev/morvadyn-no-such-drive", "no drive at /dev/morvadyn-no-such-drive"},
  };
  for (const Case& c : cases) {
    platform::StderrCapture err(false);
    Ref<IDiscRecorder2> recorder;
    EXPECT_EQ(E_INVALIDARG, OpenRecorder(c.id, &recorder)) << c.id;
    EXPECT_EQ("morvadyn: " + c.err + "\n", err.Finish()) << c.id;
  }
  EXPECT_FALSE(fs::exists("/dev/morvadyn-no-such-drive"));
}

// With no recorder at all, a drive name is answered with how an image file is written.
TEST_F(RecorderDiscoveryTest, WithoutRecordersADriveNameIsToldHowToWriteAnImageFile) {
  SetRecorders("");
  if (Discover().count > 0) GTEST_SKIP() << "this machine has an optical drive";
  platform::StderrCapture err(false);
  Ref<IDiscRecorder2> recorder;
  EXPECT_EQ(E_INVALIDARG, OpenRecorder("E:", &recorder));
  EXPECT_EQ(
      "morvadyn: no optical drive was found, and MORVADYN_RECORDERS names no recorder: to write an image "
      "file, give its path as the drive (morvadyn /write ~/photos ~/photos.iso)\n",
      err.Finish());
}

TEST_F(RecorderDiscoveryTest, ImageFilesReportTheMediaTheirEntryNames) {
  struct Case {
    std::string suffix;
    IMAPI_MEDIA_PHYSICAL_TYPE type;
  } cases[] = {
      {"", IMAPI_MEDIA_TYPE_DISK},              // no media named: a random-access disk
      {"#CD-R", IMAPI_MEDIA_TYPE_CDR},          // by name
      {"#dvd+rw", IMAPI_MEDIA_TYPE_DVDPLUSRW},  // letter case ignored
      {"#BD-RE", IMAPI_MEDIA_TYPE_BDRE},
      {"#9", IMAPI_MEDIA_TYPE_DVDDASHR},  // by number
  };
  for (const Case& c : cases) {
    std::string image = Scratch("m.iso").string();
    SetRecorders("V:=" + image + c.suffix);
    Ref<IDiscRecorder2> recorder;
    ASSERT_EQ(S_OK, OpenRecorder(image, &recorder)) << c.suffix;
    Ref<IDiscFormat2Data> writer;
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_MsftDiscFormat2Data, nullptr, CLSCTX_INPROC_SERVER,
                                     IID_IDiscFormat2Data, writer.OutVoid()));
    ASSERT_EQ(S_OK, writer->put_Recorder(recorder.Get()));
    IMAPI_MEDIA_PHYSICAL_TYPE type = IMAPI_MEDIA_TYPE_UNKNOWN;
    EXPECT_EQ(S_OK, writer->get_CurrentPhysicalMediaType(&type));
    EXPECT_EQ(c.type, type) << c.suffix;
  }
}

// The last "#" of an entry starts its medium, so a file name may hold "#" when a medium follows; a name
// after it that is no medium refuses the setting, as an ambiguous one is.
TEST_F(RecorderDiscoveryTest, TheLastHashStartsTheMedium) {
  std::string image = Scratch("a#b.iso").string();
  SetRecorders("V:=" + image + "#DISK");
  Master master = Discover();
  ASSERT_GE(master.count, 1);
  EXPECT_EQ(image, master.ids[0]);

  SetRecorders("V:=" + image);
  Ref<IDiscMaster2> refused;
  EXPECT_EQ(E_INVALIDARG, CoCreateInstance(CLSID_MsftDiscMaster2, nullptr, CLSCTX_INPROC_SERVER,
                                           IID_IDiscMaster2, refused.OutVoid()));
  EXPECT_EQ(nullptr, refused.Get());
}

TEST_F(RecorderDiscoveryTest, EntriesThatLeadToOneFileAreOneRecorder) {
  fs::create_directories(Scratch("real"));
  disc_contents::WriteFile(Scratch("real") / "disc.iso", "");
  fs::create_hard_link(Scratch("real") / "disc.iso", Scratch("hard link.iso"));
  fs::create_directory_symlink(Scratch("real"), Scratch("folder link"));
  std::string real = (Scratch("real") / "disc.iso").string();
  // A hard link, a folder reached through a link and a path through ".." all lead to one inode.
  SetRecorders("A:=" + real + ";B:=" + Scratch("hard link.iso").string() +
               ";C:=" + (Scratch("folder link") / "disc.iso").string() + ";D:=" + Scratch("real").string() +
               "/../real/disc.iso");
  Master master = Discover();
  ASSERT_GE(master.count, 1);
  EXPECT_EQ(real, master.ids[0]);
  EXPECT_EQ(std::count(master.ids.begin(), master.ids.end(), Scratch("hard link.iso").string()), 0);
  Ref<IDiscRecorder2> recorder;
  ASSERT_EQ(S_OK, OpenRecorder(real, &recorder));
  EXPECT_EQ((std::vector<std::string>{real + "\\", "A:\\", "B:\\", "C:\\", "D:\\"}),
            VolumePaths(recorder.Get()));
}

TEST_F(RecorderDiscoveryTest, NamesThatMeetIgnoringLetterCaseMakeTheSettingAmbiguous) {
  const std::string a = Scratch("b.iso").string();
  const std::string b = Scratch("B.iso").string();
  const std::string settings[] = {
      "V:=" + a + ";W:=" + b,  // two images whose paths differ only in case
      "V:=" + a + ";v:=" + b,  // one drive name for two images
      "V:=" + a + ";V:=" + b,
  };
  for (const std::string& setting : settings) {
    SetRecorders(setting);
    Ref<IDiscMaster2> master;
    EXPECT_EQ(E_INVALIDARG, CoCreateInstance(CLSID_MsftDiscMaster2, nullptr, CLSCTX_INPROC_SERVER,
                                             IID_IDiscMaster2, master.OutVoid()))
        << setting;
    EXPECT_EQ(nullptr, master.Get());
  }
  // One file under several names is no ambiguity.
  SetRecorders("V:=" + a + ";v:=" + a);
  Master master = Discover();
  EXPECT_EQ(1, std::count(master.ids.begin(), master.ids.end(), a));
}

TEST_F(RecorderDiscoveryTest, ALinkAtTheImagePathIsKeptAsALinkNotFollowed) {
  disc_contents::WriteFile(Scratch("elsewhere.iso"), "");
  fs::create_symlink(Scratch("elsewhere.iso"), Scratch("link.iso"));
  SetRecorders("V:=" + Scratch("link.iso").string());
  Master master = Discover();
  ASSERT_GE(master.count, 1);
  EXPECT_EQ(Scratch("link.iso").string(), master.ids[0]);
}

// Discovery finds what opening the target finds later: a link is followed, and a folder gone through, only
// where no other user could have put it there or could change it. What another user planted on the way
// refuses the setting; at the end of the path, a link of theirs is left as it is (an image path's last part
// is never followed), so it names no drive.
TEST_F(RecorderDiscoveryTest, PathsAreResolvedOnlyThroughWhatNoOtherUserCouldChange) {
  if (disc_contents::Run({"/usr/bin/id", "-u"}).out != "0\n")
    GTEST_SKIP() << "needs root to plant nobody's links";
  fs::path shared = Scratch("shared");  // like /tmp or /dev/shm
  fs::create_directories(shared);
  fs::permissions(shared, fs::perms::all | fs::perms::sticky_bit);
  fs::create_directories(Scratch("private"));
  fs::path node = Scratch("node");
  bool haveNode = disc_contents::Run({"/usr/bin/mknod", node.string(), "b", "7", "250"}).exitCode == 0;
  auto link = [&](const fs::path& target, const std::string& name, bool nobodys) {
    fs::create_symlink(target, shared / name);
    if (nobodys) disc_contents::Run({"/bin/chown", "-h", "65534:65534", (shared / name).string()});
    return (shared / name).string();
  };
  std::string theirs = link(Scratch("private"), "theirs", true);
  std::string mine = link(Scratch("private"), "mine", false);
  std::string theirDrive = link(node, "their drive", true);
  std::string myDrive = link(node, "my drive", false);
  struct Case {
    std::string target;
    std::string uniqueId;  // empty: the setting is refused
  } cases[] = {
      {theirs + "/disc.iso", ""},                                        // another user's link on the way
      {mine + "/disc.iso", (Scratch("private") / "disc.iso").string()},  // root's own, in the same folder
      {theirDrive, haveNode ? theirDrive : ""},  // not followed: an image file named by the link
      {myDrive, haveNode ? node.string() : ""},  // followed, to the drive at the node
      {"disc.iso", ""},                          // a relative path
      {"stdio:disc.img", ""},
  };
  for (const Case& c : cases) {
    if (!haveNode && (c.target == theirDrive || c.target == myDrive)) continue;
    SetRecorders("V:=" + c.target);
    Ref<IDiscMaster2> master;
    HRESULT hr = CoCreateInstance(CLSID_MsftDiscMaster2, nullptr, CLSCTX_INPROC_SERVER, IID_IDiscMaster2,
                                  master.OutVoid());
    if (c.uniqueId.empty()) {
      EXPECT_EQ(E_INVALIDARG, hr) << c.target;
      continue;
    }
    Master found = Discover();
    ASSERT_GE(found.count, 1) << c.target;
    EXPECT_EQ(c.uniqueId, found.ids[0]) << c.target;
  }
}

TEST_F(RecorderDiscoveryTest, ThousandsOfEntriesAreDiscovered) {
  std::string setting;
  for (int i = 0; i < 4000; ++i)
    setting += "D" + std::to_string(i) + ":=" + Scratch("d" + std::to_string(i) + ".iso").string() + ";";
  SetRecorders(setting);
  Master master = Discover();
  ASSERT_GE(master.count, 4000);
  Ref<IDiscRecorder2> last;
  ASSERT_EQ(S_OK, OpenRecorder(master.ids[3999], &last));
  EXPECT_EQ((std::vector<std::string>{master.ids[3999] + "\\", "D3999:\\"}), VolumePaths(last.Get()));
}

}  // namespace
}  // namespace posix_test
