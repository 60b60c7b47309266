// The image phase's two message tables.
#include "disc/image_stream.h"

#include <gtest/gtest.h>

namespace {

// Types 1 to 19 each have their own name, while 0, 20 and -1 check both ends of the range and a
// negative number, each expected to give the one fallback name.
TEST(MediaTypeNameTest, NamesEachPhysicalTypeAndUnknownOutsideThem) {
  const struct {
    // A LONG, so -1 stays a negative type instead of wrapping to a large unsigned one.
    LONG type;
    const char* name;
  } kRows[] = {
      {1, "CD-ROM or CD-R/RW media"},
      {2, "CD-R"},
      {3, "CD-RW"},
      {4, "DVD ROM"},
      {5, "DVD-RAM"},
      {6, "DVD+R"},
      {7, "DVD+RW"},
      {8, "DVD+R Dual Layer"},
      {9, "DVD-R"},
      {10, "DVD-RW"},
      {11, "DVD-R Dual Layer"},
      {12, "random-access writes"},
      {13, "DVD+RW DL"},
      {14, "HD DVD-ROM"},
      {15, "HD DVD-R"},
      {16, "HD DVD-RAM"},
      {17, "Blu-ray DVD (BD-ROM)"},
      {18, "Blu-ray media"},
      {19, "Blu-ray Rewritable media"},
      // Outside the numbering: no media, past the last type, negative.
      {0, "Unknown Media Type"},
      {20, "Unknown Media Type"},
      {-1, "Unknown Media Type"},
  };
  // EXPECT_STREQ compares the characters, not the pointers, and the streamed type names the
  // failing row.
  for (const auto& row : kRows) EXPECT_STREQ(row.name, MediaTypeName(row.type).GetText()) << row.type;
}

TEST(ImageErrorTextTest, MapsEachFolderAddingCodeAndNothingElse) {
  const struct {
    // Unsigned, so hex literals such as 0xC0AAB101 fit without narrowing; MakeResult turns each
    // into a result at the call.
    uint32_t code;
    const char* text;
  } kRows[] = {
      {0x80004003, "Invalid Pointer"},
      {0x8007000E, "Out of memory"},
      {0xC0AAB101, "Invalid Parameter"},
      {0xC0AAB102, "Image is in read only mode"},
      {0xC0AAB10B, "Item is not in the file system"},
      {0xC0AAB110, "Invalid Path"},
      {0xC0AAB112, "Duplicate Name"},
      {0xC0AAB113, "Cannot create unique name"},
      {0xC0AAB11A, "Directory not found"},
      {0xC0AAB120, "Too many files. Exceeds size of disk"},
      {0xC0AAB129, "Directory read access denied"},
      {0xC0AAB12A, "Directory read access denied"},  // files share the directories' text
      {0xC0AAB130, "Too many directories"},
      {0xC0AAB131, "Directories nested too deep"},
      // Codes outside the table give the empty text: a plain failure, a read failure, success.
      {0x80004005, ""},
      {0xC0AAB12B, ""},
      {0x00000000, ""},
  };
  // An unknown code must give "" rather than null, since EXPECT_STREQ tells the two apart; the
  // code is streamed in decimal on failure.
  for (const auto& row : kRows)
    EXPECT_STREQ(row.text, ImageErrorText(MakeResult(row.code)).GetText()) << row.code;
}

}  // namespace
