// The recorder wrapper on its own: its volume paths and a wrapper that never got a platform recorder.
#include "disc/disc_recorder.h"

#include "tests/disc/disc_fixture.h"

namespace {

// The recorder answers to two paths, so index 2 is one past the end and must read as empty text;
// the unique id kept is the one passed to Initialize.
TEST_F(DiscTest, VolumePathsComeInOrderAndEmptyPastTheEnd) {
  world.AddRecorder("recorder-1", {"E:\\", "C:\\mnt\\disc\\"});
  CDiscRecorder recorder;
  ASSERT_TRUE(recorder.Initialize("recorder-1"));
  ASSERT_EQ(2, recorder.GetVolumePathCount());
  EXPECT_STREQ("E:\\", recorder.GetVolumePath(0).GetText());
  EXPECT_STREQ("C:\\mnt\\disc\\", recorder.GetVolumePath(1).GetText());
  EXPECT_STREQ("", recorder.GetVolumePath(2).GetText());
  EXPECT_STREQ("recorder-1", recorder.m_strUniqueId.GetText());
}

// Only "recorder-1" exists, so the fake returns E_INVALIDARG, which the wrapper keeps in m_hrLast
// while reporting no volume paths.
TEST_F(DiscTest, UnknownRecorderFailsToInitializeWithThePlatformCode) {
  world.AddRecorder("recorder-1", {"E:\\"});
  CDiscRecorder recorder;
  EXPECT_FALSE(recorder.Initialize("recorder-9"));
  EXPECT_EQ(E_INVALIDARG, recorder.m_hrLast);
  EXPECT_EQ(0, recorder.GetVolumePathCount());
}

// m_hrLast is preset to S_FALSE so that any call reaching the platform would overwrite it; the
// empty call log confirms none did.
TEST_F(DiscTest, WrapperWithoutPlatformRecorderMakesNoCall) {
  CDiscRecorder recorder;
  recorder.m_hrLast = S_FALSE;
  EXPECT_FALSE(recorder.AcquireExclusiveAccess());
  EXPECT_STREQ("", recorder.GetExclusiveAccessOwner().GetText());
  recorder.ReleaseExclusiveAccess();
  recorder.EjectMedia();
  recorder.CloseTray();
  EXPECT_EQ(0, recorder.GetVolumePathCount());
  EXPECT_EQ(S_FALSE, recorder.m_hrLast);
  EXPECT_EQ(std::vector<std::string>{}, world.Calls());
}

}  // namespace
