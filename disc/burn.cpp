// The burn sequence and the write command's handler.
#include "disc/burn.h"

#include <cstdio>

#include "disc/commands.h"
#include "disc/data_writer.h"
#include "disc/failure_reasons.h"
#include "disc/image_stream.h"
#include "disc/progress_display.h"
#include "disc/recorder_lookup.h"
#include "disc/stop_requests.h"
#include "platform/disc_rules.h"
#include "platform/system.h"
#include "platform/utf8.h"
#include "support/volume_label.h"

namespace {

// A lock another program holds is shown as one, with its holder's name (empty where it cannot be had, the
// reason then on standard error); any other refusal, such as the system's "access denied" for a recorder
// in use without a lock, says why on standard error instead of naming a holder that is none.
void ReportRefusedLock(CDiscRecorder& recorder) {
  // Refused before any platform call (no recorder): a code that says so.
  HRESULT refusal = FAILED(recorder.m_hrLast) ? recorder.m_hrLast : E_UNEXPECTED;
  if (refusal == E_IMAPI_RECORDER_LOCKED) {
    CUtf8String owner = recorder.GetExclusiveAccessOwner();
    // The name another program chose: printable text only.
    platform::WriteText(stdout, "Fatal Error: " + platform::PrintableText(owner.GetText(), 256) +
                                    " has a lock on the drive\r\n");
    if (owner.GetLength() == 0) ReportFailure("the holder of the recorder does not give its name", refusal);
    return;
  }
  ReportFailure(refusal == E_ACCESSDENIED ? "the recorder is in use by another program"
                                          : "the recorder cannot be had for this write alone",
                refusal);
}

// A disc that holds data is refused before the image is made: a writer would lay its session out for the
// disc's first sector. A writer that cannot tell leaves it to its Write, which refuses such a disc itself
// (Linux's, before anything is recorded). The place where a write that appends would go its own way.
bool HoldsData(IDiscFormat2Data* writer, IMAPI_MEDIA_PHYSICAL_TYPE mediaType) {
  VARIANT_BOOL blank = VARIANT_TRUE;
  if (FAILED(writer->get_MediaHeuristicallyBlank(&blank)) || blank != VARIANT_FALSE) return false;
  std::string disc =
      "the disc in the drive (" + std::string(MediaTypeName(mediaType).GetText()) + ") holds data";
  PrintReason(disc + (platform::IsRewritableMedia(mediaType)
                          ? ": /erase makes it writable again"
                          : " and cannot be erased: write to a blank disc"));
  return true;
}

// Writes the stream, its progress shown, a stop request turned into a cancelled write; says why when the
// write fails or was stopped.
bool WriteImage(CDiscFormatData& writer, IStream* stream, IMAPI_MEDIA_PHYSICAL_TYPE mediaType) {
  bool written = false;
  bool stopped = false;
  {
    CProgressDisplay progress(writer.m_pDiscFormatData, ProgressKind::kWrite);
    CStopPhase phase(StopPhase::kWriting, [&progress](const std::string& text) { progress.Interject(text); });
    written = writer.Write(stream);
    stopped = phase.Stopped();
  }
  if (stopped && !written) {
    // A cancelled write leaves the disc in a state of its own (CancelWrite's remarks).
    PrintReason(platform::IsRewritableMedia(mediaType)
                    ? "the write was stopped: the disc holds part of it; /erase makes it writable again"
                    : "the write was stopped: the disc holds part of it and may be unusable");
  } else if (stopped) {
    PrintReason("the write ended before it could be stopped: the disc is written");
  } else if (!written) {
    ReportFailure("the disc was not written", writer.m_hrLast);
  }
  return written;
}

}  // namespace

bool BurnFolder(const CUtf8String& sourceFolder, CDiscRecorder& recorder, const CUtf8String& volumeLabel,
                bool finalize) {
  if (!recorder.AcquireExclusiveAccess()) {
    ReportRefusedLock(recorder);
    return false;
  }

  bool written = false;
  {
    CDiscFormatData writer;
    if (writer.Initialize(&recorder)) {
      // The image is built for whatever the writer reports; unknown when it cannot tell.
      IMAPI_MEDIA_PHYSICAL_TYPE mediaType = IMAPI_MEDIA_TYPE_UNKNOWN;
      writer.m_pDiscFormatData->get_CurrentPhysicalMediaType(&mediaType);

      IStream* stream = nullptr;
      if (!HoldsData(writer.m_pDiscFormatData, mediaType) &&
          CreateImageStream(&stream, mediaType, volumeLabel, sourceFolder)) {
        writer.m_bForceClose = finalize ? 1 : 0;
        if (CStopWatch::Requested()) {
          PrintReason("stopped before writing: the disc is as it was");
        } else {
          printf("-Burning media...\r\n");
          written = WriteImage(writer, stream, mediaType);
        }
        if (written) printf("-Finalizing Session...\r\n");
        stream->Release();
        if (written) printf("Burn Complete!\r\n");
      }
    } else {
      ReportFailure("the recorder cannot be prepared for the write", writer.m_hrLast);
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
  bool written;
  {
    CStopWatch stopWatch(StopPhase::kPreparing);
    written = BurnFolder(sourceFolder, *recorder, label, finalize);
  }
  if (!written) printf("Fatal Error: Could not write files to disc.\r\n");
  delete recorder;
  return written ? 0 : 1;
}
