// The drive branch's media decisions for every profile libburn knows: what the stdio drives of these
// machines cannot show (sequential, pressed and unformatted media) is decided here.
#include "platform/posix/drives/drive_media.h"

#include <gtest/gtest.h>

#include "platform/imapi2.h"
#include "platform/posix/drives/media_types.h"

namespace {

using platform::posix::DecideMedia;
using platform::posix::DiscStatus;
using platform::posix::EraseHow;
using platform::posix::MediaDecision;
using platform::posix::MediaFacts;

const DiscStatus kEmpty = DiscStatus::kEmpty;
const DiscStatus kBlank = DiscStatus::kBlank;
const DiscStatus kAppendable = DiscStatus::kAppendable;
const DiscStatus kFull = DiscStatus::kFull;
const DiscStatus kUnusable = DiscStatus::kUnusable;

const HRESULT kNoMedia = E_IMAPI_RECORDER_MEDIA_NO_MEDIA;
const HRESULT kNotBlank = E_IMAPI_DF2DATA_MEDIA_NOT_BLANK;
const HRESULT kNotWritable = E_IMAPI_DF2DATA_MEDIA_IS_NOT_SUPPORTED;
const HRESULT kBadState = E_IMAPI_DF2DATA_INVALID_MEDIA_STATE;
const HRESULT kNotErasable = E_IMAPI_ERASE_MEDIA_IS_NOT_SUPPORTED;
const HRESULT kIncompatible = E_IMAPI_RECORDER_MEDIA_INCOMPATIBLE;

struct Case {
  const char* what;
  int profile;
  DiscStatus status;
  bool holdsData;
  bool erasable;
  bool unformatted;
  bool closeMedia;
  // expected
  HRESULT write;
  bool formatFirst;
  bool leaveOpen;
  HRESULT erase;
  EraseHow eraseHow;
  // facts and wishes most rows leave as they are
  bool writeOnly = false;  // a target libburn can write but not read (its drive role 3)
  bool readBack = true;    // the write is to be read back
};

const Case kCases[] = {
    // No disc, whatever the drive last knew of one.
    {"no media", 0x00, kEmpty, false, false, false, false, kNoMedia, false, false, kNoMedia,
     EraseHow::kNothing},
    {"tray open", 0x1a, kEmpty, false, false, false, false, kNoMedia, false, false, kNoMedia,
     EraseHow::kNothing},
    // Pressed discs.
    {"CD-ROM", 0x08, kFull, true, false, false, false, kNotWritable, false, false, kNotErasable,
     EraseHow::kNothing},
    {"DVD-ROM", 0x10, kFull, true, false, false, false, kNotWritable, false, false, kNotErasable,
     EraseHow::kNothing},
    {"BD-ROM", 0x40, kFull, true, false, false, false, kNotWritable, false, false, kNotErasable,
     EraseHow::kNothing},
    {"HD DVD-ROM", 0x50, kFull, true, false, false, false, kNotWritable, false, false, kNotErasable,
     EraseHow::kNothing},
    // Media libburn knows by name but does not write: refused before a byte, never handed to a burn.
    {"non-removable disk", 0x01, kBlank, false, false, false, false, kNotWritable, false, false, kNotErasable,
     EraseHow::kNothing},
    {"removable disk", 0x02, kBlank, false, false, false, false, kNotWritable, false, false, kNotErasable,
     EraseHow::kNothing},
    {"MO erasable", 0x03, kBlank, false, true, false, false, kNotWritable, false, false, kNotErasable,
     EraseHow::kNothing},
    {"optical write once", 0x04, kBlank, false, false, false, false, kNotWritable, false, false, kNotErasable,
     EraseHow::kNothing},
    {"AS-MO", 0x05, kBlank, false, false, false, false, kNotWritable, false, false, kNotErasable,
     EraseHow::kNothing},
    {"DVD-R DL layer jump", 0x16, kBlank, false, false, false, false, kNotWritable, false, false,
     kNotErasable, EraseHow::kNothing},
    // Rewritable by the shared rule, but libburn neither writes nor erases it.
    {"DVD+RW DL", 0x2a, kBlank, true, false, false, false, kNotWritable, false, false, kNotErasable,
     EraseHow::kNothing},
    {"BD-R random recording", 0x42, kBlank, false, false, false, false, kNotWritable, false, false,
     kNotErasable, EraseHow::kNothing},
    {"HD DVD-R", 0x51, kBlank, false, false, false, false, kNotWritable, false, false, kNotErasable,
     EraseHow::kNothing},
    {"HD DVD-RAM", 0x52, kBlank, false, false, false, false, kNotWritable, false, false, kNotErasable,
     EraseHow::kNothing},
    {"a profile newer than libburn", 0x60, kBlank, false, false, false, false, kNotWritable, false, false,
     kNotErasable, EraseHow::kNothing},
    // Write-once media: blank ones are written and left open unless closing was asked for; used ones are
    // refused; none is erased.
    {"CD-R blank", 0x09, kBlank, false, false, false, false, S_OK, false, true, kNotErasable,
     EraseHow::kNothing},
    {"CD-R blank, closed", 0x09, kBlank, false, false, false, true, S_OK, false, false, kNotErasable,
     EraseHow::kNothing},
    {"CD-R open", 0x09, kAppendable, true, false, false, false, kNotBlank, false, true, kNotErasable,
     EraseHow::kNothing},
    {"DVD-R blank", 0x11, kBlank, false, false, false, false, S_OK, false, true, kNotErasable,
     EraseHow::kNothing},
    {"DVD-R full", 0x11, kFull, true, false, false, false, kNotBlank, false, true, kNotErasable,
     EraseHow::kNothing},
    // DVD-R DL takes DAO only: one session, never left open.
    {"DVD-R DL blank", 0x15, kBlank, false, false, false, false, S_OK, false, false, kNotErasable,
     EraseHow::kNothing},
    {"DVD+R blank", 0x1b, kBlank, false, false, false, false, S_OK, false, true, kNotErasable,
     EraseHow::kNothing},
    {"DVD+R open", 0x1b, kAppendable, true, false, false, false, kNotBlank, false, true, kNotErasable,
     EraseHow::kNothing},
    {"DVD+R unreadable", 0x1b, kUnusable, false, false, false, false, kBadState, false, true, kNotErasable,
     EraseHow::kNothing},
    {"DVD+R DL blank", 0x2b, kBlank, false, false, false, false, S_OK, false, true, kNotErasable,
     EraseHow::kNothing},
    {"BD-R blank", 0x41, kBlank, false, false, false, false, S_OK, false, true, kNotErasable,
     EraseHow::kNothing},
    {"BD-R full", 0x41, kFull, true, false, false, false, kNotBlank, false, true, kNotErasable,
     EraseHow::kNothing},
    // CD-RW: a used disc is refused and fast-blanked; a blank one needs nothing.
    {"CD-RW used", 0x0a, kFull, true, true, false, false, kNotBlank, false, true, S_OK, EraseHow::kFastBlank},
    {"CD-RW open", 0x0a, kAppendable, true, true, false, false, kNotBlank, false, true, S_OK,
     EraseHow::kFastBlank},
    {"CD-RW blank", 0x0a, kBlank, false, true, false, false, S_OK, false, true, S_OK, EraseHow::kNothing},
    {"CD-RW unreadable", 0x0a, kUnusable, false, false, false, false, kBadState, false, true, kIncompatible,
     EraseHow::kNothing},
    // Sequential DVD-RW: blanked fully, since after a fast blank a write that leaves it open fails.
    {"DVD-RW sequential used", 0x14, kFull, true, true, false, false, kNotBlank, false, true, S_OK,
     EraseHow::kFullBlank},
    // A blank one is left as it is, though libburn calls it erasable in every state: a full blank takes as
    // long as writing the whole disc.
    {"DVD-RW sequential blank, erasable to libburn", 0x14, kBlank, false, true, false, false, S_OK, false,
     true, S_OK, EraseHow::kNothing},
    {"DVD-RW sequential blank", 0x14, kBlank, false, false, false, true, S_OK, false, false, S_OK,
     EraseHow::kNothing},
    {"DVD-RW sequential open", 0x14, kAppendable, true, true, false, false, kNotBlank, false, true, S_OK,
     EraseHow::kFullBlank},
    {"DVD-RW sequential used, not erasable to the drive", 0x14, kFull, true, false, false, false, kNotBlank,
     false, true, kIncompatible, EraseHow::kNothing},
    // Overwritable media, which libburn calls blank whatever they hold: the first 64 KiB decide, and erasing
    // zeroes them.
    {"DVD+RW with a file system", 0x1a, kBlank, true, false, false, false, kNotBlank, false, false, S_OK,
     EraseHow::kInvalidateHeader},
    {"DVD+RW blank", 0x1a, kBlank, false, false, false, false, S_OK, false, false, S_OK, EraseHow::kNothing},
    {"DVD-RW restricted overwrite with data", 0x13, kBlank, true, true, false, false, kNotBlank, false, false,
     S_OK, EraseHow::kInvalidateHeader},
    {"DVD-RW restricted overwrite reported full", 0x13, kFull, false, true, false, false, kNotBlank, false,
     false, S_OK, EraseHow::kInvalidateHeader},
    {"DVD-RAM with data", 0x12, kBlank, true, false, false, false, kNotBlank, false, false, S_OK,
     EraseHow::kInvalidateHeader},
    {"BD-RE with data", 0x43, kBlank, true, false, false, false, kNotBlank, false, false, S_OK,
     EraseHow::kInvalidateHeader},
    {"BD-RE blank", 0x43, kBlank, false, false, false, true, S_OK, false, false, S_OK, EraseHow::kNothing},
    {"BD-RE unreadable", 0x43, kUnusable, false, false, false, false, kBadState, false, false, kIncompatible,
     EraseHow::kNothing},
    // New BD-RE and DVD-RAM are formatted before their first write; nothing on them can be lost.
    {"BD-RE new", 0x43, kBlank, false, false, true, false, S_OK, true, false, S_OK, EraseHow::kNothing},
    {"BD-RE new, unreadable noise", 0x43, kBlank, true, false, true, false, S_OK, true, false, S_OK,
     EraseHow::kNothing},
    {"DVD-RAM new", 0x12, kBlank, false, false, true, false, S_OK, true, false, S_OK, EraseHow::kNothing},
    // A new DVD+RW is formatted by libburn itself as it writes, and closed after; a format of ours first
    // would leave the drive's background format running.
    {"DVD+RW new", 0x1a, kBlank, false, false, true, false, S_OK, false, false, S_OK, EraseHow::kNothing},
    // libburn's stdio pseudo-drives: files and block devices, written like DVD-RAM.
    {"stdio with an image", 0xffff, kBlank, true, false, false, false, kNotBlank, false, false, S_OK,
     EraseHow::kInvalidateHeader},
    {"stdio empty", 0xffff, kBlank, false, false, false, false, S_OK, false, false, S_OK, EraseHow::kNothing},
    // A character device (stdio:/dev/null): nothing can be read back, so a verified write is refused before
    // its first byte; unverified, it is written. There is nothing to erase.
    {"stdio write-only, verified", 0xffff, kBlank, false, false, false, false, kNotWritable, false, false,
     kNotErasable, EraseHow::kNothing, true, true},
    {"stdio write-only, unverified", 0xffff, kBlank, false, false, false, false, S_OK, false, false,
     kNotErasable, EraseHow::kNothing, true, false},
};

TEST(DriveMediaTest, EachProfileAndStateGetsItsDecision) {
  for (const Case& c : kCases) {
    MediaFacts facts;
    facts.profile = c.profile;
    facts.status = c.status;
    facts.holdsData = c.holdsData;
    facts.erasable = c.erasable;
    facts.unformatted = c.unformatted;
    facts.writeOnly = c.writeOnly;
    MediaDecision decision = DecideMedia(facts, c.closeMedia, c.readBack);
    EXPECT_EQ(c.write, decision.write) << c.what;
    EXPECT_EQ(c.formatFirst, decision.formatFirst) << c.what;
    EXPECT_EQ(c.leaveOpen, decision.leaveOpen) << c.what;
    EXPECT_EQ(c.erase, decision.erase) << c.what;
    EXPECT_EQ(c.eraseHow, decision.eraseHow) << c.what;
  }
}

// The reason on standard error names /erase only where the erase decision would make the disc writable.
TEST(DriveMediaTest, ARefusedWriteTellsTheWayOutThatExists) {
  struct Reason {
    const char* what;
    int profile;
    DiscStatus status;
    bool erasable;
    const char* signatures;
    bool writeOnly;
    const char* line;
  };
  const Reason kReasons[] = {
      // Write-once discs that hold data are never made writable again.
      {"CD-R open", 0x09, kAppendable, false, "", false,
       "the disc (M) holds data and cannot be erased: write to a blank disc"},
      {"CD-R closed", 0x09, kFull, false, "", false,
       "the disc (M) holds data and cannot be erased: write to a blank disc"},
      {"DVD-R closed", 0x11, kFull, false, "", false,
       "the disc (M) holds data and cannot be erased: write to a blank disc"},
      {"DVD+R open", 0x1b, kAppendable, false, "", false,
       "the disc (M) holds data and cannot be erased: write to a blank disc"},
      {"BD-R closed", 0x41, kFull, false, "", false,
       "the disc (M) holds data and cannot be erased: write to a blank disc"},
      // A rewritable disc the drive will not blank in its state.
      {"DVD-RW not erasable to the drive", 0x14, kFull, false, "", false,
       "the disc (M) holds data and cannot be erased: write to a blank disc"},
      // Rewritable media that hold data: /erase is the way out, and what libblkid found is named.
      {"CD-RW used", 0x0a, kFull, true, "", false, "the disc (M) holds data: /erase makes it writable again"},
      {"DVD-RW used", 0x14, kAppendable, true, "", false,
       "the disc (M) holds data: /erase makes it writable again"},
      {"BD-RE with a file system", 0x43, kBlank, false, "udf", false,
       "the disc (M) holds data (udf): /erase makes it writable again"},
      {"stdio with btrfs", 0xffff, kBlank, false, "btrfs", false,
       "the disc (M) holds data (btrfs): /erase makes it writable again"},
      // A target that can only be written: the way out of the verification.
      {"stdio write-only", 0xffff, kBlank, false, "", true,
       "the disc (M) can only be written, not read back: MORVADYN_VERIFY=none writes it unverified"},
  };
  for (const Reason& r : kReasons) {
    MediaFacts facts;
    facts.profile = r.profile;
    facts.status = r.status;
    facts.erasable = r.erasable;
    facts.signatures = r.signatures;
    facts.holdsData = r.status != kBlank || !facts.signatures.empty();
    facts.writeOnly = r.writeOnly;
    MediaDecision decision = DecideMedia(facts, false);
    ASSERT_TRUE(FAILED(decision.write)) << r.what;
    EXPECT_EQ(r.line, platform::posix::RefusalReason(decision.write, facts, decision, "the disc (M)"))
        << r.what;
  }
}

TEST(DriveMediaTest, OnlyMediaWrittenInPlaceAreReadForAHeader) {
  for (int profile : {0x12, 0x13, 0x1a, 0x43, 0xffff})
    EXPECT_TRUE(platform::posix::IsOverwritableProfile(profile)) << profile;
  for (int profile : {0x00, 0x09, 0x0a, 0x11, 0x14, 0x1b, 0x2a, 0x41, 0x42, 0x52})
    EXPECT_FALSE(platform::posix::IsOverwritableProfile(profile)) << profile;
}

TEST(DriveMediaTest, DrivesReportTheirMediaInThePlatformsNumbering) {
  using platform::posix::MediaCapacityBlocks;
  using platform::posix::MediaTypeOfProfile;
  // A stdio pseudo-drive is a random-access disk, as an image file is.
  EXPECT_EQ(IMAPI_MEDIA_TYPE_DISK, MediaTypeOfProfile(0xffff));
  EXPECT_EQ(IMAPI_MEDIA_TYPE_BDRE, MediaTypeOfProfile(0x43));
  EXPECT_EQ(IMAPI_MEDIA_TYPE_UNKNOWN, MediaTypeOfProfile(0x01));
  // The BD types name no layer count: an image for a dual-layer disc (50,050,629,632 bytes) must fit.
  for (IMAPI_MEDIA_PHYSICAL_TYPE type : {IMAPI_MEDIA_TYPE_BDR, IMAPI_MEDIA_TYPE_BDRE})
    EXPECT_EQ(50050629632 / 2048, MediaCapacityBlocks(type)) << type;
}

}  // namespace
