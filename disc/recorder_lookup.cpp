// The recorder lookup prints its own fatal line, so the command handlers only stop when it gives nothing.
#include "disc/recorder_lookup.h"

#include <cstdio>
#include <string>

#include "disc/disc_master.h"
#include "disc/reason.h"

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

}  // namespace

CDiscRecorder* FindRecorderForDrive(CUtf8String& drive) {
  if (drive.GetLength() == 0) {
    printf("-Fatal Error: No drive specified\r\n");
    return nullptr;
  }
  if (drive.GetText()[drive.GetLength() - 1] != '\\') drive.AppendChar('\\');

  CDiscMaster master;
  if (!master.Initialize()) {
    printf("Fatal Error: Could not init the DVD/CD Burning subsystem: %s\r\n",
           master.GetErrorText().GetText());
    return nullptr;
  }
  LONG count = master.GetCount();
  if (count == 0) {
    printf("Fatal Error: Could not find any recording devices\r\n");
    return nullptr;
  }
  CComparedNames compared;
  for (LONG i = 0; i < count; ++i) {
    CUtf8String id = master.GetUniqueId(i);
    CDiscRecorder* recorder = new CDiscRecorder();
    if (!recorder->Initialize(id)) {
      delete recorder;
      continue;
    }
    LONG paths = recorder->GetVolumePathCount();
    std::string names;
    for (LONG j = 0; j < paths; ++j) {
      CUtf8String path = recorder->GetVolumePath(static_cast<ULONG>(j));
      if (EqualIgnoringAsciiCase(path.GetText(), drive.GetText())) return recorder;
      names += (names.empty() ? "" : " or ") + std::string(path.GetText());
    }
    compared.Add(names);
    delete recorder;
  }
  printf("Fatal Error: (%s) is not a writeable drive\r\n", drive.GetText());
  // Standard output keeps the system's line; which names would have worked goes to standard error.
  std::string reason = "no recorder answers to " + std::string(drive.GetText()) + "; " + compared.Text();
  PrintReason(reason);
  return nullptr;
}
