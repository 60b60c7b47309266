// The media decisions of the drive branch: libburn's profiles sorted by how libburn writes them.
#include "platform/posix/drives/drive_media.h"

#include "platform/disc_rules.h"
#include "platform/imapi2.h"
#include "platform/posix/drives/media_types.h"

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
  EraseHow blank;      // for kBlankable: how a used disc is blanked
  bool formatWhenNew;  // for kOverwritable: new media are formatted before their first write
};

const ProfileRule kProfiles[] = {
    {0x01, Writing::kNone, EraseHow::kNothing, false},          // non-removable disk
    {0x02, Writing::kNone, EraseHow::kNothing, false},          // removable disk
    {0x03, Writing::kNone, EraseHow::kNothing, false},          // MO erasable
    {0x04, Writing::kNone, EraseHow::kNothing, false},          // optical write once
    {0x05, Writing::kNone, EraseHow::kNothing, false},          // AS-MO
    {0x08, Writing::kNone, EraseHow::kNothing, false},          // CD-ROM
    {0x09, Writing::kSessions, EraseHow::kNothing, false},      // CD-R
    {0x0a, Writing::kBlankable, EraseHow::kFastBlank, false},   // CD-RW: a fast blank leaves it fully usable
    {0x10, Writing::kNone, EraseHow::kNothing, false},          // DVD-ROM
    {0x11, Writing::kSessions, EraseHow::kNothing, false},      // DVD-R sequential
    {0x12, Writing::kOverwritable, EraseHow::kNothing, true},   // DVD-RAM
    {0x13, Writing::kOverwritable, EraseHow::kNothing, false},  // DVD-RW restricted overwrite (formatted)
    // DVD-RW sequential: blanked fully, since after a fast blank it takes DAO only, which cannot leave the
    // disc open.
    {0x14, Writing::kBlankable, EraseHow::kFullBlank, false},
    {0x15, Writing::kOnce, EraseHow::kNothing, false},  // DVD-R DL sequential: DAO only
    {0x16, Writing::kNone, EraseHow::kNothing, false},  // DVD-R DL layer jump: libburn does not write it
    // DVD+RW: libburn formats a new one on its own write path, then stops the drive's background format
    // by closing it; a format of ours first would leave that format running.
    {0x1a, Writing::kOverwritable, EraseHow::kNothing, false},
    {0x1b, Writing::kSessions, EraseHow::kNothing, false},     // DVD+R
    {0x2a, Writing::kNone, EraseHow::kNothing, false},         // DVD+RW DL: libburn does not write it
    {0x2b, Writing::kSessions, EraseHow::kNothing, false},     // DVD+R DL
    {0x40, Writing::kNone, EraseHow::kNothing, false},         // BD-ROM
    {0x41, Writing::kSessions, EraseHow::kNothing, false},     // BD-R sequential
    {0x42, Writing::kNone, EraseHow::kNothing, false},         // BD-R random: read-only to libburn
    {0x43, Writing::kOverwritable, EraseHow::kNothing, true},  // BD-RE
    {0x50, Writing::kNone, EraseHow::kNothing, false},         // HD DVD-ROM
    {0x51, Writing::kNone, EraseHow::kNothing, false},         // HD DVD-R: libburn does not write it
    {0x52, Writing::kNone, EraseHow::kNothing, false},         // HD DVD-RAM: libburn does not write it
    {kStdioProfile, Writing::kOverwritable, EraseHow::kNothing, false},  // a file or block device
};

const ProfileRule* FindRule(int profile) {
  for (const ProfileRule& rule : kProfiles)
    if (rule.profile == profile) return &rule;
  return nullptr;
}

HRESULT WriteResult(const ProfileRule& rule, const MediaFacts& facts, bool readBack) {
  if (rule.writing == Writing::kNone) return E_IMAPI_DF2DATA_MEDIA_IS_NOT_SUPPORTED;
  // What cannot be read cannot be checked: refused before a byte is written rather than after all of them.
  if (facts.writeOnly && readBack) return E_IMAPI_DF2DATA_MEDIA_IS_NOT_SUPPORTED;
  switch (facts.status) {
    case DiscStatus::kBlank:
      // Unformatted media hold nothing yet (what reads there is noise).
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
  // The rule the image stand-ins follow too; a profile libburn cannot write cannot be erased by it either,
  // nor a target it can only write to.
  if (!IsRewritableMedia(MediaTypeOfProfile(rule.profile)) || rule.writing == Writing::kNone ||
      facts.writeOnly) {
    decision->erase = E_IMAPI_ERASE_MEDIA_IS_NOT_SUPPORTED;
    return;
  }
  if (rule.writing == Writing::kBlankable) {
    // libburn calls rewritable sequential media erasable in any state: a blank one (also a DVD-RW blanked
    // fast elsewhere) is left as it is.
    if (facts.status == DiscStatus::kBlank) return;
    if (facts.erasable)
      decision->eraseHow = rule.blank;
    else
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

MediaDecision DecideMedia(const MediaFacts& facts, bool closeMedia, bool readBack) {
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
  decision.write = WriteResult(*rule, facts, readBack);
  decision.formatFirst = rule->formatWhenNew && facts.unformatted;
  decision.leaveOpen =
      !closeMedia && (rule->writing == Writing::kSessions || rule->writing == Writing::kBlankable);
  decision.closedAnyway = !closeMedia && rule->writing == Writing::kOnce && SUCCEEDED(decision.write);
  DecideErase(*rule, facts, &decision);
  return decision;
}

std::string RefusalReason(HRESULT refusal, const MediaFacts& facts, const MediaDecision& decision,
                          const std::string& medium) {
  switch (refusal) {
    case E_IMAPI_RECORDER_MEDIA_NO_MEDIA:
      return "there is no disc in the drive";
    case E_IMAPI_DF2DATA_MEDIA_NOT_BLANK: {
      std::string what = medium + " holds data";
      if (!facts.signatures.empty()) what += " (" + facts.signatures + ")";
      // Write-once media are never made writable again: /erase is named only where it would do so.
      if (SUCCEEDED(decision.erase) && decision.eraseHow != EraseHow::kNothing)
        return what + ": /erase makes it writable again";
      return what + " and cannot be erased: write to a blank disc";
    }
    case E_IMAPI_DF2DATA_MEDIA_IS_NOT_SUPPORTED:
      if (facts.writeOnly)
        return medium + " can only be written, not read back: MORVADYN_VERIFY=none writes it unverified";
      return "libburn cannot write " + medium;
    case E_IMAPI_ERASE_MEDIA_IS_NOT_SUPPORTED:
      if (facts.writeOnly) return medium + " can only be written: libburn cannot erase it";
      return medium + " cannot be erased";
    default:
      return "the drive cannot use " + medium + " in its current state";
  }
}

std::string ClosedInsteadReason(int profile, const std::string& medium) {
  // A sequential DVD-RW blanked fast takes DAO only, which closes the disc.
  if (profile == 0x14)
    return medium + " was blanked fast and takes only a write that closes it: it is closed after this write";
  const ProfileRule* rule = FindRule(profile);
  if (rule != nullptr && rule->writing == Writing::kOnce)
    return medium + " takes one session only: it is closed after this write";
  return "the drive cannot leave " + medium + " open: it is closed after this write";
}

std::string TrayOpenReason(const std::string& path) {
  // A write or erase does not close the tray itself: the disc's type is asked for before anything else, and a
  // tray that closes unasked may close on a hand or on a disc not in its place.
  return "the tray of " + path + " is open: put a disc in and close it (morvadyn /close " + path + ")";
}

}  // namespace posix
}  // namespace platform
