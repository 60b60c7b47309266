// Exclusive access of the posix recorders: a lock every recorder object and process sees, with its owner.
#include <gtest/gtest.h>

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

}  // namespace
}  // namespace posix_test
