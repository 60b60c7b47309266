// The reason line's text for a failure code: the program's words for the disc classes' codes, the system's
// for the others, and the code itself in hexadecimal.
#include "disc/failure_reasons.h"

#include <gtest/gtest.h>

#include "platform/imapi2.h"

namespace {

TEST(FailureReasonTest, NamesWhatFailedTheCodesTextAndTheCode) {
  const struct {
    HRESULT code;
    const char* reason;
  } kRows[] = {
      {E_IMAPI_DF2DATA_MEDIA_NOT_BLANK, "the write: the media is not blank (0xC0AA0405)"},
      {E_IMAPI_RECORDER_MEDIA_NO_MEDIA, "the write: there is no disc in the drive (0xC0AA0202)"},
      // Codes the builder gives for ordinary folders and files.
      {IMAPI_E_DIRECTORY_READ_FAILURE,
       "the write: a folder cannot be listed (access is denied, as to a drive's System Volume Information) "
       "(0xC0AAB12B)"},
      {IMAPI_E_DATA_TOO_BIG,
       "the write: a file is too large for one of the image's file systems (0xC0AAB132)"},
      {IMAPI_E_IMAGE_TOO_BIG, "the write: the image is larger than the blocks free on the disc (0xC0AAB121)"},
      // The eraser's codes whose names were once another code's.
      {E_IMAPI_ERASE_DRIVE_FAILED_SPINUP_COMMAND,
       "the write: the drive failed to spin the disc up (0x80AA0908)"},
      {E_IMAPI_ERASE_MEDIA_IS_NOT_ERASABLE,
       "the write: the drive says the disc cannot be erased (0x80AA0904)"},
  };
  for (const auto& row : kRows) EXPECT_EQ(row.reason, FailureReason("the write", row.code));
}

// A code outside the disc classes' own goes to the system's messages: one line, lower case, no full stop;
// Linux, whose classes say why themselves, has none of them.
TEST(FailureReasonTest, OtherCodesTakeTheSystemsText) {
  for (HRESULT code : {E_ACCESSDENIED, MakeResult(0x80070003), MakeResult(0x800700CE)}) {
    std::string text = FailureText(code);
#ifdef _WIN32
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(std::string::npos, text.find_first_of("\r\n")) << text;
    EXPECT_NE('.', text.back()) << text;
    EXPECT_FALSE(text[0] >= 'A' && text[0] <= 'Z' && !(text[1] >= 'A' && text[1] <= 'Z')) << text;
#else
    EXPECT_EQ("no text is known for this code", text);
#endif
  }
}

}  // namespace
