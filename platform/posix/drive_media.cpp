// The media decisions of the drive branch: libburn's profiles sorted by how libburn writes them.
#include "platform/posix/drive_media.h"

#include "platform/disc_rules.h"
#include "platform/imapi2.h"
#include "platform/posix/media_types.h"

namespace platform {
namespace posix {

namespace {

enum class Writing {
  kNone,          // pressed, or media libburn does not write
  kOnce,          // sequential, one session only
  kSessions,      // sequential, more sessions may follow
  kBlankable,     // sequential and rewritable by blanking
  kOverwritable,  // written in place; libburn calls them blank whatever they hold
};

struct ProfileRule {
  int profile;
  Writing writing;
  EraseHow blank;  // for kBlankable: how a used disc is blanked
};

const ProfileRule kProfiles[] = {
    {0x01, Writing::kNone, EraseHow::kNothing},          // non-removable disk
    {0x02, Writing::kNone, EraseHow::kNothing},          // removable disk
    {0x03, Writing::kNone, EraseHow::kNothing},          // MO erasable
    {0x04, Writing::kNone, EraseHow::kNothing},          // optical write once
    {0x05, Writing::kNone, EraseHow::kNothing},          // AS-MO
    {0x08, Writing::kNone, EraseHow::kNothing},          // CD-ROM
    {0x09, Writing::kSessions, EraseHow::kNothing},      // CD-R
    {0x0a, Writing::kBlankable, EraseHow::kFastBlank},   // CD-RW: a fast blank leaves it fully usable
    {0x10, Writing::kNone, EraseHow::kNothing},          // DVD-ROM
    {0x11, Writing::kSessions, EraseHow::kNothing},      // DVD-R sequential
    {0x12, Writing::kOverwritable, EraseHow::kNothing},  // DVD-RAM
    {0x13, Writing::kOverwritable, EraseHow::kNothing},  // DVD-RW restricted overwrite (formatted)
    // DVD-RW sequential: after a fast blank it takes DAO only, which cannot leave the disc open, and
    // drives that announce incremental writing then fail the write.
    {0x14, Writing::kBlankable, EraseHow::kFullBlank},
    {0x15, Writing::kOnce, EraseHow::kNothing},          // DVD-R DL sequential: DAO only
    {0x16, Writing::kNone, EraseHow::kNothing},          // DVD-R DL layer jump: libburn does not write it
    {0x1a, Writing::kOverwritable, EraseHow::kNothing},  // DVD+RW
    {0x1b, Writing::kSessions, EraseHow::kNothing},      // DVD+R
    {0x2a, Writing::kNone, EraseHow::kNothing},          // DVD+RW DL: libburn does not write it
    {0x2b, Writing::kSessions, EraseHow::kNothing},      // DVD+R DL
    {0x40, Writing::kNone, EraseHow::kNothing},          // BD-ROM
    {0x41, Writing::kSessions, EraseHow::kNothing},      // BD-R sequential
    {0x42, Writing::kNone, EraseHow::kNothing},          // BD-R random: read-only to libburn
    {0x43, Writing::kOverwritable, EraseHow::kNothing},  // BD-RE
    {0x50, Writing::kNone, EraseHow::kNothing},          // HD DVD-ROM
    {0x51, Writing::kNone, EraseHow::kNothing},          // HD DVD-R: libburn does not write it
    {0x52, Writing::kNone, EraseHow::kNothing},          // HD DVD-RAM: libburn does not write it
    {kStdioProfile, Writing::kOverwritable, EraseHow::kNothing},  // a file or block device
};

const ProfileRule* FindRule(int profile) {
  for (const ProfileRule& rule : kProfiles)
    if (rule.profile == profile) return &rule;
  return nullptr;
}

HRESULT WriteResult(const ProfileRule& rule, const MediaFacts& facts) {
  if (rule.writing == Writing::kNone) return E_IMAPI_DF2DATA_MEDIA_IS_NOT_SUPPORTED;
  switch (facts.status) {
    case DiscStatus::kBlank:
      // Formatting comes first on unformatted media, which hold nothing yet.
      return rule.writing == Writing::kOverwritable && facts.holdsData && !facts.unformatted
                 ? E_IMAPI_DF2DATA_MEDIA_NOT_BLANK
                 : S_OK;
    case DiscStatus::kAppendable:
    case DiscStatus::kFull:
      return E_IMAPI_DF2DATA_MEDIA_NOT_BLANK;
    default:
      return E_IMAPI_DF2DATA_INVALID_MEDIA_STATE;
  }
}

void DecideErase(const ProfileRule& rule, const MediaFacts& facts, MediaDecision* decision) {
  // The rule the image stand-ins follow too; a profile libburn cannot write cannot be erased by it either.
  if (!IsRewritableMedia(MediaTypeOfProfile(rule.profile)) || rule.writing == Writing::kNone) {
    decision->erase = E_IMAPI_ERASE_MEDIA_IS_NOT_SUPPORTED;
    return;
  }
  if (rule.writing == Writing::kBlankable) {
    // libburn calls rewritable media erasable in any state. A blank CD-RW needs nothing; a blank sequential
    // DVD-RW is blanked fully all the same, since a fast blank elsewhere leaves it unable to stay open.
    if (facts.status == DiscStatus::kBlank && rule.blank == EraseHow::kFastBlank) return;
    if (facts.erasable)
      decision->eraseHow = rule.blank;
    else if (facts.status != DiscStatus::kBlank)
      decision->erase = E_IMAPI_RECORDER_MEDIA_INCOMPATIBLE;
    return;
  }
  // Overwritable media have nothing to blank: the disc is blank again once no header is found.
  bool used = facts.holdsData || facts.status == DiscStatus::kAppendable || facts.status == DiscStatus::kFull;
  if (facts.status == DiscStatus::kUnusable)
    decision->erase = E_IMAPI_RECORDER_MEDIA_INCOMPATIBLE;
  else if (used && !facts.unformatted)
    decision->eraseHow = EraseHow::kInvalidateHeader;
}

}  // namespace

bool IsOverwritableProfile(int profile) {
  const ProfileRule* rule = FindRule(profile);
  return rule != nullptr && rule->writing == Writing::kOverwritable;
}

MediaDecision DecideMedia(const MediaFacts& facts, bool closeMedia) {
  MediaDecision decision;
  const ProfileRule* rule = FindRule(facts.profile);
  if (facts.status == DiscStatus::kEmpty || facts.profile == 0) {
    decision.write = E_IMAPI_RECORDER_MEDIA_NO_MEDIA;
    decision.erase = E_IMAPI_RECORDER_MEDIA_NO_MEDIA;
    return decision;
  }
  if (rule == nullptr) {  // a profile newer than libburn's list
    decision.write = E_IMAPI_DF2DATA_MEDIA_IS_NOT_SUPPORTED;
    decision.erase = E_IMAPI_ERASE_MEDIA_IS_NOT_SUPPORTED;
    return decision;
  }
  decision.write = WriteResult(*rule, facts);
  decision.formatFirst = rule->writing == Writing::kOverwritable && facts.unformatted;
  decision.leaveOpen =
      !closeMedia && (rule->writing == Writing::kSessions || rule->writing == Writing::kBlankable);
  DecideErase(*rule, facts, &decision);
  return decision;
}

}  // namespace posix
}  // namespace platform
