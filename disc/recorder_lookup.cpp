// The recorder lookup prints its own fatal line, so the command handlers only stop when it gives nothing.
#include "disc/recorder_lookup.h"

#include <cstdio>

#include "disc/disc_master.h"

namespace {

// Whole texts equal when the 26 ASCII letters are folded; other bytes must match exactly.
bool EqualIgnoringAsciiCase(const char* a, const char* b) {
  for (;; ++a, ++b) {
    char ca = (*a >= 'A' && *a <= 'Z') ? static_cast<char>(*a - 'A' + 'a') : *a;
    char cb = (*b >= 'A' && *b <= 'Z') ? static_cast<char>(*b - 'A' + 'a') : *b;
    if (ca != cb) return false;
    if (ca == 0) return true;
  }
}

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
  for (LONG i = 0; i < count; ++i) {
    CUtf8String id = master.GetUniqueId(i);
    CDiscRecorder* recorder = new CDiscRecorder();
    if (!recorder->Initialize(id)) {
      delete recorder;
      continue;
    }
    LONG paths = recorder->GetVolumePathCount();
    for (LONG j = 0; j < paths; ++j) {
      if (EqualIgnoringAsciiCase(recorder->GetVolumePath(static_cast<ULONG>(j)).GetText(), drive.GetText()))
        return recorder;
    }
    delete recorder;
  }
  printf("Fatal Error: (%s) is not a writeable drive\r\n", drive.GetText());
  return nullptr;
}
