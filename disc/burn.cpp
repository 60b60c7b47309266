// The burn sequence and the write command's handler.
#include "disc/burn.h"

#include <cstdio>

#include "disc/commands.h"
#include "disc/data_writer.h"
#include "disc/image_stream.h"
#include "disc/progress_display.h"
#include "disc/recorder_lookup.h"
#include "support/volume_label.h"

bool BurnFolder(const CUtf8String& sourceFolder, CDiscRecorder& recorder, const CUtf8String& volumeLabel,
                bool finalize) {
  if (!recorder.AcquireExclusiveAccess()) {
    printf("Fatal Error: %s has a lock on the drive\r\n", recorder.GetExclusiveAccessOwner().GetText());
    return false;
  }

  bool written = false;
  {
    CDiscFormatData writer;
    if (writer.Initialize(&recorder)) {
      // The image is built for whatever the writer reports; unknown when it cannot tell.
      IMAPI_MEDIA_PHYSICAL_TYPE mediaType = IMAPI_MEDIA_TYPE_UNKNOWN;
      writer.m_pDiscFormatData->get_CurrentPhysicalMediaType(&mediaType);
      // What the disc has free, where the writer can tell: a folder larger fails before it is laid out.
      LONG freeSectors = 0;
      if (FAILED(writer.m_pDiscFormatData->get_FreeSectorsOnMedia(&freeSectors))) freeSectors = 0;

      IStream* stream = nullptr;
      if (CreateImageStream(&stream, mediaType, freeSectors, volumeLabel, sourceFolder)) {
        writer.m_bForceClose = finalize ? 1 : 0;
        printf("-Burning media...\r\n");
        {
          CProgressDisplay progress(writer.m_pDiscFormatData, ProgressKind::kWrite);
          written = writer.Write(stream);
        }
        if (written) printf("-Finalizing Session...\r\n");
        stream->Release();
        if (written) printf("Burn Complete!\r\n");
      }
    }
    recorder.ReleaseExclusiveAccess();
  }
  return written;
}

int RunWriteCommand(const CStringList& args) {
  CUtf8String label;
  if (!BuildVolumeLabel(args, label)) {
    printf("Fatal Error: Volume label provided is invalid or missing\r\n");
    return 1;
  }
  CUtf8String drive = GetOptionArgument(args, "/write", 2);
  CUtf8String sourceFolder = GetOptionArgument(args, "/write", 1);
  CDiscRecorder* recorder = FindRecorderForDrive(drive);
  if (recorder == nullptr) return 1;

  bool finalize = FindOption(args, "/finalize") != -1;
  bool written = BurnFolder(sourceFolder, *recorder, label, finalize);
  if (!written) printf("Fatal Error: Could not write files to disc.\r\n");
  delete recorder;
  return written ? 0 : 1;
}
