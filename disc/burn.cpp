// The burn sequences of a folder and of a disc image file, and the write command's handler.
#include "disc/burn.h"

#include <cstdio>
#include <string>

#include "disc/commands.h"
#include "disc/data_writer.h"
#include "disc/disc_image.h"
#include "disc/failure_reasons.h"
#include "disc/image_stream.h"
#include "disc/progress_display.h"
#include "disc/reason.h"
#include "disc/recorder_lookup.h"
#include "disc/stop_requests.h"
#include "platform/disc_rules.h"
#include "platform/system.h"
#include "platform/utf8.h"
#include "support/volume_label.h"

namespace {

// Why the system could not open a file for reading, in words.
std::string OpenErrorText(HRESULT code) {
  switch (static_cast<uint32_t>(code)) {
    case 0x80070002:
      return "it does not exist";
    case 0x80070003:
      return "a folder on its way does not exist";
    case 0x80070005:
      return "access is denied";
    case 0x80070020:
      return "another program has it open for writing";
    case 0x8007000E:
      return "out of memory";
    default:
      return "error " + std::to_string(code);
  }
}

// Whether source names a folder, or nothing the system can look at (the image builder then tells why);
// anything else is taken for a disc image.
bool IsFolderSource(const CUtf8String& source) {
  CUtf8String path(source);
  DWORD attributes = GetFileAttributesW(path.GetWide());
  return attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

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

// The write of an image stream that was checked: exclusive access, the data writer, and the write from the
// stream's first byte, with the lines of a folder's burn but the image build's.
bool BurnImageStream(IStream* stream, CDiscRecorder& recorder, bool finalize) {
  if (!recorder.AcquireExclusiveAccess()) {
    ReportRefusedLock(recorder);
    return false;
  }
  bool written = false;
  {
    CDiscFormatData writer;
    LARGE_INTEGER start;
    start.QuadPart = 0;
    if (writer.Initialize(&recorder)) {
      IMAPI_MEDIA_PHYSICAL_TYPE mediaType = IMAPI_MEDIA_TYPE_UNKNOWN;
      writer.m_pDiscFormatData->get_CurrentPhysicalMediaType(&mediaType);
      // The check read the stream: the writer reads it from where it stands.
      if (!HoldsData(writer.m_pDiscFormatData, mediaType) &&
          SUCCEEDED(stream->Seek(start, STREAM_SEEK_SET, nullptr))) {
        writer.m_bForceClose = finalize ? 1 : 0;
        if (CStopWatch::Requested()) {
          PrintReason("stopped before writing: the disc is as it was");
        } else {
          printf("-Burning media...\r\n");
          written = WriteImage(writer, stream, mediaType);
        }
        if (written) printf("-Finalizing Session...\r\n");
        if (written) printf("Burn Complete!\r\n");
      }
    } else {
      ReportFailure("the recorder cannot be prepared for the write", writer.m_hrLast);
    }
    recorder.ReleaseExclusiveAccess();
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
      // What the disc has free, where the writer can tell: a folder larger fails before it is laid out.
      LONG freeSectors = 0;
      if (FAILED(writer.m_pDiscFormatData->get_FreeSectorsOnMedia(&freeSectors))) freeSectors = 0;

      IStream* stream = nullptr;
      if (!HoldsData(writer.m_pDiscFormatData, mediaType) &&
          CreateImageStream(&stream, mediaType, freeSectors, volumeLabel, sourceFolder)) {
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

bool BurnImageFile(const CUtf8String& imageFile, CDiscRecorder& recorder, bool volumeGiven, bool finalize) {
  CUtf8String path(imageFile);
  std::string shown = path.GetText();
  DWORD attributes = GetFileAttributesW(path.GetWide());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DEVICE) != 0) {
    PrintReason(shown + " is no disc image: it is a device, fifo or socket, not a regular file");
    return false;
  }
  IStream* stream = nullptr;
  HRESULT hr = SHCreateStreamOnFileEx(path.GetWide(), STGM_READ | STGM_SHARE_DENY_WRITE,
                                      FILE_ATTRIBUTE_NORMAL, FALSE, nullptr, &stream);
  if (FAILED(hr) || stream == nullptr) {
    PrintReason(shown + " cannot be opened: " + OpenErrorText(FAILED(hr) ? hr : E_POINTER));
    return false;
  }
  std::string volumeName;
  std::string problem;
  bool burnt = false;
  if (!CheckDiscImage(stream, &volumeName, &problem)) {
    PrintReason(shown + " is no disc image: " + problem);
  } else if (volumeGiven) {
    PrintReason(shown + " is a disc image, which keeps its own volume name (" +
                (volumeName.empty() ? std::string("none") : "\"" + volumeName + "\"") + "): leave /vol out");
  } else {
    burnt = BurnImageStream(stream, recorder, finalize);
  }
  stream->Release();
  return burnt;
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
    // A file is a disc image, burnt as it is: the label is made all the same, and not used.
    written = IsFolderSource(sourceFolder)
                  ? BurnFolder(sourceFolder, *recorder, label, finalize)
                  : BurnImageFile(sourceFolder, *recorder, FindOption(args, "/vol") != -1, finalize);
  }
  if (!written) printf("Fatal Error: Could not write files to disc.\r\n");
  delete recorder;
  return written ? 0 : 1;
}
