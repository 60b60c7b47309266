// The recorder lookup prints its own fatal line, so the command handlers only stop when it gives nothing.
#include "disc/recorder_lookup.h"

#include <cstdio>
#include <string>

#include "disc/disc_master.h"
#include "disc/failure_reasons.h"
#include "platform/system.h"

namespace {

// The recorders a drive that matches none is shown beside: enough for a machine's drives and a few image
// files, and one line even for a setting of thousands.
const int kRecordersShown = 8;

// Whole texts equal when the 26 ASCII letters are folded; other bytes must match exactly.
bool EqualIgnoringAsciiCase(const char* a, const char* b) {
  for (;; ++a, ++b) {
    char ca = (*a >= 'A' && *a <= 'Z') ? static_cast<char>(*a - 'A' + 'a') : *a;
    char cb = (*b >= 'A' && *b <= 'Z') ? static_cast<char>(*b - 'A' + 'a') : *b;
    if (ca != cb) return false;
    if (ca == 0) return true;
  }
}

// The names of the recorders compared with a drive, each recorder's joined by " or ", the recorders by
// "; ", for the reason on standard error when none matched.
class CComparedNames {
 public:
  CComparedNames() : m_nShown(0), m_nMore(0) {}
  void Add(const std::string& names) {
    if (names.empty()) return;
    if (m_nShown == kRecordersShown) {
      ++m_nMore;
      return;
    }
    m_strText += (m_nShown++ == 0 ? "" : "; ") + names;
  }
  std::string Text() const {
    if (m_nShown == 0) return "no recorder could be opened or has a name";
    std::string text = "the recorders answer to " + m_strText;
    if (m_nMore > 0) text += "; and " + std::to_string(m_nMore) + " more";
    return text;
  }

 private:
  std::string m_strText;
  int m_nShown;
  int m_nMore;
};

// The name a typed drive is looked up by. On the system's paths "E", "E:", "E:/" and "\\.\E:" all name
// E:\, and a mounted folder's '/' are '\'. Elsewhere the drive as typed. Either ends in one '\', as the
// recorders' names do.
std::string LookupName(const char* typed) {
  std::string name = typed;
  if (platform::kWindowsPaths) {
    for (char& c : name)
      if (c == '/') c = '\\';
    if (name.size() >= 6 && name.compare(0, 2, "\\\\") == 0 && (name[2] == '.' || name[2] == '?') &&
        name[3] == '\\' && name[5] == ':')
      name.erase(0, 4);
    bool letter =
        name.size() == 1 && ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z'));
    if (letter) name += ':';
  }
  if (name.empty() || name.back() != '\\') name += '\\';
  return name;
}

// The recorder whose own unique id the drive is, asked of the platform directly: a drive no listed
// recorder answers to may still name one. On Linux the path of an image file is such an id (the platform
// makes a recorder of it, or says on standard error why it cannot); on Windows a recorder's id is the
// system's device path, and a drive letter or folder is none. Null when the platform knows no such id.
CDiscRecorder* RecorderById(const std::string& typed) {
  CDiscRecorder* recorder = new CDiscRecorder();
  if (recorder->Initialize(CUtf8String(typed.c_str()))) return recorder;
  delete recorder;
  return nullptr;
}

}  // namespace

CDiscRecorder* FindRecorderForDrive(CUtf8String& drive) {
  if (drive.GetLength() == 0) {
    printf("-Fatal Error: No drive specified\r\n");
    return nullptr;
  }
  std::string name = LookupName(drive.GetText());
  std::string typed = drive.GetText();
  if (drive.GetText()[drive.GetLength() - 1] != '\\') drive.AppendChar('\\');

  CDiscMaster master;
  if (!master.Initialize()) {
    CDiscRecorder* own = master.FoundNoRecorder() ? RecorderById(typed) : nullptr;
    if (own != nullptr) return own;
    printf("Fatal Error: Could not init the DVD/CD Burning subsystem: %s\r\n",
           master.GetErrorText().GetText());
    return nullptr;
  }
  LONG count = master.GetCount();
  if (count == 0) {
    CDiscRecorder* own = RecorderById(typed);
    if (own != nullptr) return own;
    printf("Fatal Error: Could not find any recording devices\r\n");
    return nullptr;
  }
  CComparedNames compared;
  // A recorder that another program holds may not give its names; it is kept, in case it is the drive.
  CDiscRecorder* held = nullptr;
  std::string holders;
  int heldCount = 0;
  for (LONG i = 0; i < count; ++i) {
    CUtf8String id = master.GetUniqueId(i);
    CDiscRecorder* recorder = new CDiscRecorder();
    if (!recorder->Initialize(id)) {
      std::string owner;
      if (recorder->m_hrLast == E_IMAPI_RECORDER_LOCKED)
        owner = recorder->GetExclusiveAccessOwner().GetText();
      if (!owner.empty()) {
        holders += (heldCount++ == 0 ? "" : ", ") + owner;
        if (held == nullptr) {
          held = recorder;
          continue;
        }
      }
      delete recorder;
      continue;
    }
    LONG paths = recorder->GetVolumePathCount();
    std::string names;
    for (LONG j = 0; j < paths; ++j) {
      CUtf8String path = recorder->GetVolumePath(static_cast<ULONG>(j));
      if (EqualIgnoringAsciiCase(path.GetText(), name.c_str())) {
        delete held;
        return recorder;
      }
      names += (names.empty() ? "" : " or ") + std::string(path.GetText());
    }
    compared.Add(names);
    delete recorder;
  }
  CDiscRecorder* own = RecorderById(typed);
  if (own != nullptr) {
    delete held;
    return own;
  }
  // The one recorder that could not name itself stands for a drive that is no other kind of drive.
  if (held != nullptr && heldCount == 1 && !platform::IsOtherKindOfDrive(name)) {
    PrintReason("no recorder answers to " + name + " but one that " + holders +
                " holds and that would not give its names: taking it for " + name);
    return held;
  }
  delete held;
  // The drive as typed, in whatever letters: through the console's own text where it is one.
  platform::WriteText(stdout,
                      "Fatal Error: (" + std::string(drive.GetText()) + ") is not a writeable drive\r\n");
  // Standard output keeps the system's line; which names would have worked goes to standard error.
  std::string reason = "no recorder answers to " + std::string(drive.GetText()) + "; " + compared.Text();
  if (heldCount == 1) reason += "; a recorder that " + holders + " holds would not give its names";
  if (heldCount > 1) reason += "; recorders that " + holders + " hold would not give their names";
  PrintReason(reason);
  return nullptr;
}
