// Exclusive access of the posix recorders: a lock every recorder object and process sees, with its owner.
#include <gtest/gtest.h>

#include "platform/fake/stderr_capture.h"
#include "platform/posix/trust/pause_points.h"
#include "tests/posix/posix_fixture.h"

namespace posix_test {
namespace {

class ExclusiveAccessTest : public PosixPlatformTest {
 protected:
  ExclusiveAccessTest() : m_image(Scratch("disc.iso").string()) { SetRecorders("V:=" + m_image); }

  std::string Owner(IDiscRecorder2* recorder) {
    BSTR owner = nullptr;
    EXPECT_EQ(S_OK, recorder->get_ExclusiveAccessOwner(&owner));
    std::string text = Narrow(owner);
    SysFreeString(owner);
    return text;
  }

  std::string m_image;
};

TEST_F(ExclusiveAccessTest, AnotherHolderIsRefusedAndSeesTheOwner) {
  Ref<IDiscRecorder2> first;
  Ref<IDiscRecorder2> second;
  ASSERT_EQ(S_OK, OpenRecorder(m_image, &first));
  ASSERT_EQ(S_OK, OpenRecorder(m_image, &second));
  EXPECT_EQ("", Owner(second.Get()));

  ASSERT_EQ(S_OK, first->AcquireExclusiveAccess(VARIANT_TRUE, Bstr("morvadyn")));
  EXPECT_EQ(S_OK, first->AcquireExclusiveAccess(VARIANT_TRUE, Bstr("morvadyn")));  // the holder again
  EXPECT_EQ(E_IMAPI_RECORDER_LOCKED, second->AcquireExclusiveAccess(VARIANT_TRUE, Bstr("other")));
  EXPECT_EQ("morvadyn", Owner(second.Get()));
  EXPECT_EQ("morvadyn", Owner(first.Get()));

  EXPECT_EQ(S_OK, first->ReleaseExclusiveAccess());
  EXPECT_EQ("", Owner(second.Get()));
  EXPECT_EQ(S_OK, second->AcquireExclusiveAccess(VARIANT_TRUE, Bstr("other")));
  EXPECT_EQ("other", Owner(first.Get()));
}

TEST_F(ExclusiveAccessTest, TheLastReleaseOfTheHolderFreesTheLock) {
  Ref<IDiscRecorder2> holder;
  ASSERT_EQ(S_OK, OpenRecorder(m_image, &holder));
  ASSERT_EQ(S_OK, holder->AcquireExclusiveAccess(VARIANT_TRUE, Bstr("morvadyn")));
  holder.Reset();
  Ref<IDiscRecorder2> next;
  ASSERT_EQ(S_OK, OpenRecorder(m_image, &next));
  EXPECT_EQ(S_OK, next->AcquireExclusiveAccess(VARIANT_TRUE, Bstr("next")));
}

TEST_F(ExclusiveAccessTest, ClientNamesOutsideTheAllowedSetAreRefused) {
  Ref<IDiscRecorder2> recorder;
  ASSERT_EQ(S_OK, OpenRecorder(m_image, &recorder));
  const std::string refused[] = {
      "",                    // empty
      std::string(64, 'a'),  // over 63 bytes
      "bad/name",            // a character outside the set
      "n\xC3\xA4me",         // a non-ASCII letter
  };
  for (const std::string& name : refused)
    EXPECT_EQ(E_INVALIDARG, recorder->AcquireExclusiveAccess(VARIANT_TRUE, Bstr(name))) << name;
  EXPECT_EQ(S_OK, recorder->AcquireExclusiveAccess(VARIANT_TRUE, Bstr(std::string(63, 'a'))));
  EXPECT_EQ(S_OK, recorder->ReleaseExclusiveAccess());
  EXPECT_EQ(S_OK, recorder->AcquireExclusiveAccess(VARIANT_TRUE, Bstr("Aa0 .,:;-_")));
}

TEST_F(ExclusiveAccessTest, WriteAndEraseAreRefusedWhileAnotherHolderHasTheRecorder) {
  disc_contents::WriteFile(Scratch("src") / "file.txt", "data");
  Ref<IDiscRecorder2> other;
  ASSERT_EQ(S_OK, OpenRecorder(m_image, &other));
  ASSERT_EQ(S_OK, other->AcquireExclusiveAccess(VARIANT_TRUE, Bstr("other")));

  Ref<IDiscRecorder2> recorder;
  ASSERT_EQ(S_OK, OpenRecorder(m_image, &recorder));
  Ref<IStream> stream;
  ASSERT_EQ(S_OK, BuildImage(Scratch("src"), IMAPI_MEDIA_TYPE_DISK, "T", &stream));
  EXPECT_EQ(E_IMAPI_RECORDER_LOCKED, WriteStream(recorder.Get(), stream.Get()));
  EXPECT_TRUE(HoldsNoDisc(m_image));
  EXPECT_EQ(E_IMAPI_RECORDER_LOCKED, Erase(recorder.Get()));

  // The writer takes the lock for its write when the caller does not hold it, and gives it back.
  ASSERT_EQ(S_OK, other->ReleaseExclusiveAccess());
  EXPECT_EQ(S_OK, WriteStream(recorder.Get(), stream.Get()));
  EXPECT_EQ(S_OK, other->AcquireExclusiveAccess(VARIANT_TRUE, Bstr("other")));
}

// A target is looked at, then opened: what another user changes in between must not be taken. The change is
// made, through the platform's pause points, at that very moment: a folder of the path replaced by another
// (the walk compares what it opened with what it looked at), or a file put where the image was missing
// (created with O_EXCL, the image is opened and checked as anyone's, never taken for one this run made and
// removed on failure).
TEST_F(ExclusiveAccessTest, WhatChangesBetweenLookingAtATargetAndOpeningItIsRefused) {
  if (disc_contents::Run({"/usr/bin/id", "-u"}).out != "0\n")
    GTEST_SKIP() << "needs root to plant nobody's file";
  disc_contents::WriteFile(Scratch("src") / "file.txt", "data");
  fs::create_directories(Scratch("mine") / "discs");
  fs::create_directories(Scratch("shared"));
  fs::permissions(Scratch("shared"), fs::perms::all | fs::perms::sticky_bit);
  struct Case {
    std::string name;
    platform::posix::PausePoint point;
    fs::path image;
    fs::path changed;  // the path the change is made at
    std::string reason;
  } cases[] = {
      {"a folder of the path replaced", platform::posix::PausePoint::kTargetFolder,
       Scratch("mine") / "discs" / "disc.iso", Scratch("mine") / "discs", "was replaced while it was opened"},
      {"another user's file where the image was missing", platform::posix::PausePoint::kTargetCreate,
       Scratch("shared") / "disc.iso", Scratch("shared") / "disc.iso", "belongs to another user"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetRecorders("V:=" + c.image.string());
    Ref<IDiscRecorder2> recorder;
    ASSERT_EQ(S_OK, OpenRecorder(c.image.string(), &recorder));
    Ref<IStream> stream;
    ASSERT_EQ(S_OK, BuildImage(Scratch("src"), IMAPI_MEDIA_TYPE_DISK, "T", &stream));
    platform::posix::SetPausePoint([&](platform::posix::PausePoint point, const std::string& path) {
      if (point != c.point || path != c.changed.string()) return;
      if (point == platform::posix::PausePoint::kTargetFolder) {
        fs::rename(c.changed, c.changed.string() + " (aside)");
        fs::create_directories(c.changed);
      } else {
        disc_contents::WriteFile(c.changed, "");
        disc_contents::Run({"/bin/chown", "65534:65534", c.changed.string()});
      }
    });
    platform::StderrCapture err(false);
    HRESULT hr = WriteStream(recorder.Get(), stream.Get());
    std::string text = err.Finish();
    platform::posix::SetPausePoint(nullptr);
    EXPECT_TRUE(FAILED(hr));
    EXPECT_NE(std::string::npos, text.find(c.reason)) << text;
    EXPECT_TRUE(HoldsNoDisc(c.image));
  }
  // The planted file is still there, and still nobody's: the run did not take it for its own.
  ASSERT_TRUE(fs::exists(Scratch("shared") / "disc.iso"));
  EXPECT_EQ("65534\n",
            disc_contents::Run({"/usr/bin/stat", "-c", "%u", (Scratch("shared") / "disc.iso").string()}).out);
}

}  // namespace
}  // namespace posix_test
