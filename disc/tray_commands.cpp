// The close-tray and eject commands. Scripts rely on both ending with 0 once the recorder is found,
// whatever the tray call answered.
#include <cstdio>

#include "disc/commands.h"
#include "disc/recorder_lookup.h"

int RunCloseCommand(const CStringList& args) {
  CUtf8String drive = GetOptionArgument(args, "/close", 1);
  CDiscRecorder* recorder = FindRecorderForDrive(drive);
  if (recorder == nullptr) return 1;
  printf("-closing the tray\r\n");
  recorder->CloseTray();
  printf("-tray closed\r\n");
  delete recorder;
  return 0;
}

int RunEjectCommand(const CStringList& args) {
  CUtf8String drive = GetOptionArgument(args, "/eject", 1);
  CDiscRecorder* recorder = FindRecorderForDrive(drive);
  if (recorder == nullptr) return 1;
  printf("-ejecting the disk\r\n");
  recorder->EjectMedia();
  delete recorder;
  return 0;
}
