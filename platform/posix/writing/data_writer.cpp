// The data writer: checks the media, then streams libisofs's image through libburn (its "stdio:" drives
// for image files), so drives and image files share one write path.
#include "platform/posix/writing/data_writer.h"

#include <errno.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>

#include "platform/disc_rules.h"
#include "platform/posix/drives/burn_drive.h"
#include "platform/posix/drives/drive_media.h"
#include "platform/posix/drives/media_types.h"
#include "platform/posix/image/chunked_source.h"
#include "platform/posix/image/file_stream.h"
#include "platform/posix/image/image_stream.h"
#include "platform/posix/process/interrupt_guard.h"
#include "platform/posix/process/messages.h"
#include "platform/posix/recorders/target_file.h"
#include "platform/posix/runtime/bstr_text.h"
#include "platform/posix/writing/write_verification.h"

namespace platform {
namespace posix {

namespace {

// libburn's fifo in front of a real drive, in 2048-byte chunks (4 MiB): it bridges the drive's
// bursts. Image files and stdio drives are written straight from libisofs's ring buffer: through the fifo a
// loop device took 5 to 6 times as long (75 MB/s here).
const int kDriveFifoChunks = 2048;

// libisofs's image is taken in pieces of this size (a quarter of its ring buffer), so its generator thread
// refills the ring a piece at a time instead of a sector at a time.
const int kImageChunkBytes = 64 * 1024;

// Image files and stdio drives are flushed once, when the last sector is written: their "Burn Complete!"
// means the bytes reached storage, as a drive's SYNCHRONIZE CACHE does. (libburn's default, an fsync every
// 16 MiB, made a write several times slower than a copy of the same bytes.) SettleTarget flushes, in a
// process of its own that a signal need not wait for; libburn's own flush, in its writer thread, would hold
// the process's end up until the last byte reached the disk.
const int kNoLibburnSync = -1;

// A drive that announces incremental writing (feature 21h) for a DVD-RW it can write only in one go fails
// the write within its first buffer fill. What the write can have taken from the image by then (the
// drive's buffer, libburn's fifo, a piece) is kept for the second try.
const int64_t kFeat21KeptBytes = 32 << 20;

// The severity libburn gives that write error: below what is queued, so that it does not stand as the
// write's reason before the second try.
char kFeat21Severity[] = "NOTE";

// A write's verification: the checksums of what was sent, the level, and the sectors before the files' data.
struct Verification {
  const WriteChecksums* sums;
  IMAPI_BURN_VERIFICATION_LEVEL level;
  int64_t headSectors;
};

// What the data writer is doing while libburn is in the given state.
IMAPI_FORMAT2_DATA_WRITE_ACTION ActionOf(burn::burn_drive_status status) {
  switch (status) {
    case burn::BURN_DRIVE_WRITING:
    case burn::BURN_DRIVE_WRITING_LEADIN:
    case burn::BURN_DRIVE_WRITING_PREGAP:
    case burn::BURN_DRIVE_WRITING_SYNC:
      return IMAPI_FORMAT2_DATA_WRITE_ACTION_WRITING_DATA;
    case burn::BURN_DRIVE_WRITING_LEADOUT:
    case burn::BURN_DRIVE_CLOSING_TRACK:
    case burn::BURN_DRIVE_CLOSING_SESSION:
      return IMAPI_FORMAT2_DATA_WRITE_ACTION_FINALIZATION;
    case burn::BURN_DRIVE_FORMATTING:
      return IMAPI_FORMAT2_DATA_WRITE_ACTION_FORMATTING_MEDIA;
    default:
      return IMAPI_FORMAT2_DATA_WRITE_ACTION_INITIALIZING_HARDWARE;
  }
}

// Reads the written session back through libburn and compares it with the checksums; "" when it matches.
std::string VerifySession(burn::burn_drive* drive, int64_t startLba, const Verification& verify,
                          WriteReporter& reporter, const InterruptGuard& guard) {
  SessionReader read = [drive, startLba](int64_t sector, int64_t count, unsigned char* out) {
    off_t got = 0;
    // Quietly and without a second try: a sector that does not read is a failed write either way.
    int result =
        burn::burn_read_data(drive, static_cast<off_t>((startLba + sector) * 2048),
                             reinterpret_cast<char*>(out), static_cast<off_t>(count * 2048), &got, 2 | 4);
    TakeBurnProblem();
    return result > 0 && got == count * 2048;
  };
  return VerifyWrite(
      *verify.sums, verify.level, verify.headSectors, read,
      [&](int64_t checked, int64_t total) {
        reporter.Report(IMAPI_FORMAT2_DATA_WRITE_ACTION_VERIFYING, checked, total, checked == total);
      },
      [&guard] { return guard.Interrupted(); });
}

// Whether the image file holds a disc already; an empty file is a blank disc.
HRESULT CheckImageFileBlank(int fd, const std::string& path) {
  struct stat info;
  if (fstat(fd, &info) != 0) {
    ReportProblem(path + ": " + strerror(errno));
    return E_FAIL;
  }
  if (info.st_size == 0) return S_OK;
  ReportProblem(path + " already holds a disc (" + std::to_string(info.st_size) +
                " bytes): /erase empties it for a new one");
  return E_IMAPI_DF2DATA_MEDIA_NOT_BLANK;
}

// An image file and the medium its entry names, for a message: "/d/cd.iso (#CD-R)".
std::string StandIn(const RecorderTarget& target) {
  return target.path + " (#" + MediaName(target.imageMedia) + ")";
}

// What a write goes to besides the drive: an image file, or the file or block device of a stdio drive
// (fd, held for the whole write); fd is -1 for an optical drive.
struct WriteTarget {
  bool isImage;
  int fd;
};

// Decides on the grabbed drive's media and prepares them for the write: S_OK when it may start, with *facts
// what the drive reported and *leaveOpen whether the disc stays open for more sessions.
HRESULT PrepareDriveMedia(burn::burn_drive* drive, int stdioFd, int64_t imageBytes, bool forceClose,
                          bool readBack, burn::burn_write_opts* options, const InterruptGuard& guard,
                          WriteReporter& reporter, MediaFacts* facts, bool* leaveOpen) {
  *facts = ReadMediaFacts(drive, stdioFd);
  MediaDecision decision = DecideMedia(*facts, forceClose, readBack);
  if (FAILED(decision.write)) {
    ReportProblem(MediaRefusal(decision.write, *facts, decision, drive));
    return decision.write;
  }
  if (decision.formatFirst && !guard.Interrupted()) {
    // New BD-RE and DVD-RAM: their default size (bits 1 and 2: size mode 3), without the lengthy
    // certification (bit 6), as FORMAT UNIT type 00h. libburn's size mode 0 would pick the smallest
    // format and certify it: hours on a real drive, and less room.
    const int kDefaultSizeWithoutCertification = 6 | 64;
    TakeBurnProblem();
    burn::burn_disc_format(drive, 0, kDefaultSizeWithoutCertification);
    // libburn counts a format in steps up to progress.sectors.
    WaitForDrive(drive, guard, false, [&](burn::burn_drive_status, const burn::burn_progress& progress) {
      reporter.Report(IMAPI_FORMAT2_DATA_WRITE_ACTION_FORMATTING_MEDIA, progress.sector, progress.sectors);
    });
    std::string problem = TakeBurnProblem();
    if (!burn::burn_drive_wrote_well(drive)) {
      ReportProblem(problem.empty() ? "the drive could not format the disc" : problem);
      return E_IMAPI_DF2DATA_INVALID_MEDIA_STATE;
    }
    burn::burn_drive_re_assess(drive, 0);
  }
  // The drive's own maximum: libburn otherwise keeps whatever speed the drive was left at.
  burn::burn_drive_set_speed(drive, 0, 0);
  off_t space = burn::burn_disc_available_space(drive, options);
  if (space < imageBytes) {
    ReportProblem("the image (" + std::to_string(imageBytes / 2048) +
                  " blocks of 2 KiB) does not fit the disc (" + std::to_string(space / 2048) +
                  " blocks free)");
    return E_IMAPI_DF2DATA_STREAM_TOO_LARGE_FOR_CURRENT_MEDIA;
  }
  *leaveOpen = decision.leaveOpen;
  if (decision.closedAnyway) ReportProblem(ClosedInsteadReason(facts->profile, MediumName(drive)));
  return S_OK;
}

// One session of one data track, read from source: straight (direct), or through libburn's fifo for an
// optical drive.
class SessionLayout {
 public:
  SessionLayout(burn::burn_source* source, bool direct)
      : m_pFifo(direct ? nullptr : burn::burn_fifo_source_new(source, 2048, kDriveFifoChunks, 0)),
        m_pDisc(burn::burn_disc_create()),
        m_pSession(burn::burn_session_create()),
        m_pTrack(burn::burn_track_create()) {
    burn::burn_track_define_data(m_pTrack, 0, 0, 1, BURN_MODE1);
    burn::burn_track_set_source(m_pTrack, m_pFifo != nullptr ? m_pFifo : source);
    burn::burn_session_add_track(m_pSession, m_pTrack, BURN_POS_END);
    burn::burn_disc_add_session(m_pDisc, m_pSession, BURN_POS_END);
  }
  ~SessionLayout() {
    burn::burn_disc_free(m_pDisc);
    burn::burn_session_free(m_pSession);
    burn::burn_track_free(m_pTrack);
    if (m_pFifo != nullptr) burn::burn_source_free(m_pFifo);
  }
  SessionLayout(const SessionLayout&) = delete;
  SessionLayout& operator=(const SessionLayout&) = delete;
  burn::burn_disc* Disc() const { return m_pDisc; }

 private:
  burn::burn_source* m_pFifo;
  burn::burn_disc* m_pDisc;
  burn::burn_session* m_pSession;
  burn::burn_track* m_pTrack;
};

// Chooses how the drive writes the session: S_OK with the write type in *type, or the media's refusal
// (told). A write the caller wanted left open is closed where the media offer no type that leaves it open.
HRESULT ChooseWriteType(burn::burn_drive* drive, burn::burn_write_opts* options, burn::burn_disc* disc,
                        bool isImage, bool leaveOpen, int profile, burn::burn_write_types* type) {
  char reasons[BURN_REASONS_LEN];
  // Leaving the disc open is meaningless for image files and for media that take one session only.
  burn::burn_write_opts_set_multi(options, leaveOpen ? 1 : 0);
  if (leaveOpen &&
      burn::burn_write_opts_auto_write_type(options, disc, reasons, 0) == burn::BURN_WRITE_NONE) {
    burn::burn_write_opts_set_multi(options, 0);
    ReportProblem(ClosedInsteadReason(profile, MediumName(drive)));
  }
  *type = burn::burn_write_opts_auto_write_type(options, disc, reasons, 0);
  if (*type != burn::BURN_WRITE_NONE) return S_OK;
  if (!isImage) ReportProblem(reasons);
  return E_IMAPI_DF2DATA_MEDIA_IS_NOT_SUPPORTED;
}

// Why the source's reads failed during the write ("" while they did not); null for a source that cannot
// tell.
using ReadFailure = SourceReadFailure;

// Writes the disc and waits for the drive: S_OK, E_IMAPI_REQUEST_CANCELLED, or E_FAIL with the reason told,
// except for the failure a false feature 21h causes, which sets *feat21 instead, for a second try. A source
// whose reads fail stops the write (libburn would fill the rest of the track with zeros), with its reason.
HRESULT RunBurn(burn::burn_drive* drive, burn::burn_write_opts* options, burn::burn_disc* disc,
                int64_t sectors, const InterruptGuard& guard, WriteReporter& reporter,
                const ReadFailure& readFailure, bool* feat21) {
  *feat21 = false;
  bool allWritten = false;
  bool stopped = false;
  TakeBurnProblem();
  burn::burn_disc_write(options, disc);
  bool finished = WaitForDrive(
      drive, guard, true, [&](burn::burn_drive_status status, const burn::burn_progress& progress) {
        if (!stopped && readFailure.text && !readFailure.text().empty()) {
          stopped = true;
          burn::burn_drive_cancel(drive);
        }
        IMAPI_FORMAT2_DATA_WRITE_ACTION action = ActionOf(status);
        // Closing starts once every sector is written: the full count is shown first.
        if (action == IMAPI_FORMAT2_DATA_WRITE_ACTION_FINALIZATION && !allWritten) {
          reporter.Report(IMAPI_FORMAT2_DATA_WRITE_ACTION_WRITING_DATA, sectors, sectors, true);
          allWritten = true;
        }
        reporter.Report(action, progress.sector, sectors);
      });
  std::string problem = TakeBurnProblem();
  if (!finished) return E_IMAPI_REQUEST_CANCELLED;
  // libburn's own line ("Premature end of input") would only follow the reason as a second, misleading one.
  std::string failedRead = readFailure.text ? readFailure.text() : std::string();
  if (!failedRead.empty()) {
    if (!readFailure.told) ReportProblem(failedRead);
    return E_FAIL;
  }
  if (burn::burn_drive_wrote_well(drive) && problem.empty()) {
    if (!allWritten) reporter.Report(IMAPI_FORMAT2_DATA_WRITE_ACTION_WRITING_DATA, sectors, sectors, true);
    return S_OK;
  }
  *feat21 = burn::burn_drive_was_feat21_failure(drive) != 0;
  if (!*feat21)
    ReportProblem(problem.empty() ? "libburn reports the write as failed, without a reason" : problem);
  return E_FAIL;
}

// Writes the session again in one go (DAO), which closes the disc, after the drive failed to write it
// incrementally: the image starts again from its kept start.
HRESULT BurnAgainClosed(burn::burn_drive* drive, burn::burn_write_opts* options, burn::burn_source* source,
                        std::unique_ptr<SessionLayout>* layout, int profile, int64_t sectors,
                        const InterruptGuard& guard, WriteReporter& reporter,
                        const ReadFailure& readFailure) {
  // The fifo of the first try lets go of the source before the second reads it.
  layout->reset();
  bool rewound = RewindChunkedSource(source);
  layout->reset(new SessionLayout(source, false));
  burn::burn_drive_re_assess(drive, 0);
  std::string failed =
      "the drive could not write " + MediumName(drive) + " incrementally, though it said it could";
  bool blank = burn::burn_disc_get_status(drive) == burn::BURN_DISC_BLANK;
  if (!rewound || !blank) {
    ReportProblem(blank ? failed : failed + ", and the disc is no longer blank");
    return E_FAIL;
  }
  ReportProblem(ClosedInsteadReason(profile, MediumName(drive)));
  burn::burn_write_opts_set_multi(options, 0);
  if (burn::burn_write_opts_set_write_type(options, burn::BURN_WRITE_SAO, burn::BURN_BLOCK_SAO) <= 0) {
    ReportProblem(failed + ", nor in one go");
    return E_FAIL;
  }
  bool feat21 = false;
  HRESULT hr = RunBurn(drive, options, (*layout)->Disc(), sectors, guard, reporter, readFailure, &feat21);
  if (feat21) ReportProblem("the drive could not write " + MediumName(drive));
  return hr;
}

// The end of a write to a file or block device: a regular file ends with the image (it holds nothing of
// what it held before), the bytes are flushed to storage, and the cached pages are dropped so that the
// read-back reads the storage. witness: the target opened again before the write, so that its flush sees
// every write error, also one libburn's own flush was told of and let pass.
HRESULT SettleTarget(burn::burn_drive* drive, int fd, int witness, off_t endByte,
                     const InterruptGuard& guard) {
  struct stat info;
  if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > endByte &&
      ftruncate(fd, endByte) != 0) {
    ReportProblem(MediumName(drive) + ": could not cut off what lay past the image: " + strerror(errno));
    return E_FAIL;
  }
  // In a process of its own, which a signal does not wait for: the flush of gigabytes takes seconds, and
  // the system lets no one stop it.
  int error = guard.RunInProcess(
      [&] {
        // A device that cannot be flushed (/dev/null) holds nothing to flush.
        if (fsync(witness >= 0 ? witness : fd) != 0 && errno != EINVAL && errno != EROFS) return errno;
        // The block device's buffers too (which needs the right to administer it; without it the pages
        // alone).
        if (S_ISBLK(info.st_mode)) ioctl(fd, BLKFLSBUF, 0);
        posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
        return 0;
      },
      {fd, witness});
  if (error < 0) return E_IMAPI_REQUEST_CANCELLED;
  if (error != 0) {
    ReportProblem(MediumName(drive) + ": the data written did not reach the storage: " + strerror(error));
    return E_FAIL;
  }
  return S_OK;
}

// One session of one data track from source onto the grabbed drive.
HRESULT BurnSource(burn::burn_drive* drive, const WriteTarget& target, burn::burn_source* source,
                   int64_t imageBytes, bool forceClose, const InterruptGuard& guard, WriteReporter& reporter,
                   const Verification& verify, const ReadFailure& readFailure) {
  burn::burn_write_opts* options = burn::burn_write_opts_new(drive);
  if (options == nullptr) return E_OUTOFMEMORY;
  burn::burn_write_opts_set_perform_opc(options, 0);
  burn::burn_write_opts_set_multi(options, 0);
  burn::burn_write_opts_set_underrun_proof(options, 1);
  burn::burn_write_opts_set_stdio_fsync(options, kNoLibburnSync);
  burn::burn_write_opts_set_fail21h_sev(options, kFeat21Severity);

  MediaFacts facts;
  bool leaveOpen = false;
  bool readBack = verify.level != IMAPI_BURN_VERIFICATION_NONE;
  HRESULT hr = target.isImage ? S_OK
                              : PrepareDriveMedia(drive, target.fd, imageBytes, forceClose, readBack, options,
                                                  guard, reporter, &facts, &leaveOpen);
  // A file or block device needs no fifo.
  std::unique_ptr<SessionLayout> layout(new SessionLayout(source, target.fd >= 0));
  burn::burn_write_types type = burn::BURN_WRITE_NONE;
  if (SUCCEEDED(hr))
    hr = ChooseWriteType(drive, options, layout->Disc(), target.isImage, leaveOpen, facts.profile, &type);
  // Incremental writing of a sequential DVD-RW is where a drive's false feature 21h shows.
  if (SUCCEEDED(hr) && facts.profile == 0x14 && type == burn::BURN_WRITE_TAO)
    KeepChunkedSourceStart(source, kFeat21KeptBytes);
  // A signal while the drive was grabbed, read or formatted stops the write before its first sector: a
  // write-once disc stays blank.
  if (SUCCEEDED(hr) && guard.Interrupted()) hr = E_IMAPI_REQUEST_CANCELLED;
  // Where the session starts: the next writable address (0 on a blank disc or an image file), where it is
  // read back from.
  int lba = 0;
  int startLba = 0;
  if (SUCCEEDED(hr) && burn::burn_disc_track_lba_nwa(drive, options, 0, &lba, &startLba) <= 0) startLba = 0;
  int64_t sectors = imageBytes / 2048;
  reporter.SetSession(startLba, sectors);
  int witness = -1;
  if (SUCCEEDED(hr) && target.fd >= 0)
    witness = open(("/proc/self/fd/" + std::to_string(target.fd)).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (SUCCEEDED(hr)) {
    bool feat21 = false;
    hr = RunBurn(drive, options, layout->Disc(), sectors, guard, reporter, readFailure, &feat21);
    if (feat21)
      hr = BurnAgainClosed(drive, options, source, &layout, facts.profile, sectors, guard, reporter,
                           readFailure);
  }
  StopKeepingChunkedSource(source);
  if (SUCCEEDED(hr) && target.fd >= 0)
    hr = SettleTarget(drive, target.fd, witness, static_cast<off_t>((startLba + sectors) * 2048), guard);
  if (witness >= 0) close(witness);
  if (SUCCEEDED(hr) && verify.level != IMAPI_BURN_VERIFICATION_NONE) {
    std::string problem = VerifySession(drive, startLba, verify, reporter, guard);
    if (guard.Interrupted()) {
      hr = E_IMAPI_REQUEST_CANCELLED;
    } else if (!problem.empty()) {
      ReportProblem(problem);
      hr = E_FAIL;
    }
  }
  layout.reset();
  burn::burn_write_opts_free(options);
  return hr;
}

}  // namespace

DataWriter::DataWriter()
    : ComObject(IID_IDiscFormat2Data, nullptr, {&IID_IConnectionPointContainer, &IID_IBurnVerification}),
      m_pRecorder(nullptr),
      m_bForceClose(false),
      m_pEvents(new EventPoint(IID_DDiscFormat2DataEvents)),
      m_level(IMAPI_BURN_VERIFICATION_QUICK),
      m_bLevelSet(false) {}

DataWriter::~DataWriter() {
  if (m_pRecorder != nullptr) m_pRecorder->Release();
  m_pEvents->Release();
}

HRESULT DataWriter::FindConnectionPoint(REFIID riid, IConnectionPoint** ppCP) {
  return FindEventPoint(m_pEvents, riid, ppCP);
}

HRESULT DataWriter::put_BurnVerificationLevel(IMAPI_BURN_VERIFICATION_LEVEL value) {
  if (value != IMAPI_BURN_VERIFICATION_NONE && value != IMAPI_BURN_VERIFICATION_QUICK &&
      value != IMAPI_BURN_VERIFICATION_FULL)
    return E_INVALIDARG;
  m_level = value;
  m_bLevelSet = true;
  return S_OK;
}

HRESULT DataWriter::get_BurnVerificationLevel(IMAPI_BURN_VERIFICATION_LEVEL* value) {
  if (value == nullptr) return E_POINTER;
  if (m_bLevelSet) {
    *value = m_level;
  } else if (!VerifySetting(value)) {
    // Reading a whole disc back costs about what writing it did, an image file's from its disk too.
    *value = IMAPI_BURN_VERIFICATION_QUICK;
  }
  return S_OK;
}

HRESULT DataWriter::IsRecorderSupported(IDiscRecorder2* recorder, VARIANT_BOOL* value) {
  if (recorder == nullptr || value == nullptr) return E_POINTER;
  *value = VARIANT_FALSE;
  DiscRecorder* own = FindOwnObject<DiscRecorder>(recorder, IID_PosixDiscRecorder);
  if (own == nullptr) return S_OK;  // another platform's recorder
  if (!own->IsInitialized()) return E_INVALIDARG;
  // A target no write could use (a link, a fifo, another user's file in a shared folder) is refused
  // before any image is built for it.
  TargetProblem problem = CheckTarget(own->Target());
  if (FAILED(problem.code)) {
    ReportProblem(problem.reason);
    return S_OK;
  }
  // Nor is an image built for a device node that is no drive libburn can use, or that is mounted or held.
  const RecorderTarget& target = own->Target();
  std::string reason;
  if (target.kind != RecorderKind::kImageFile && access(target.path.c_str(), F_OK) == 0 &&
      FAILED(CheckDriveNode(target.path, target.kind == RecorderKind::kDrive, &reason))) {
    ReportProblem(reason);
    return S_OK;
  }
  *value = VARIANT_TRUE;
  return S_OK;
}

HRESULT DataWriter::put_Recorder(IDiscRecorder2* value) {
  return HoldRecorder(value, &m_pRecorder, E_IMAPI_DF2DATA_RECORDER_NOT_SUPPORTED);
}

HRESULT DataWriter::put_ClientName(BSTR value) {
  if (value == nullptr) return E_POINTER;
  std::string name = FromBstr(value);
  if (!IsValidClientName(name)) return E_IMAPI_DF2DATA_CLIENT_NAME_IS_NOT_VALID;
  m_clientName = name;
  return S_OK;
}

HRESULT DataWriter::get_SupportedMediaTypes(SAFEARRAY** value) {
  if (value == nullptr) return E_POINTER;
  *value = nullptr;
  if (m_pRecorder == nullptr) return E_IMAPI_RECORDER_REQUIRED;
  std::vector<LONG> types;
  if (m_pRecorder->Target().IsImageFile()) {
    types.push_back(m_pRecorder->Target().imageMedia);
  } else {
    for (LONG type = IMAPI_MEDIA_TYPE_CDR; type <= IMAPI_MEDIA_TYPE_MAX; ++type)
      if (!IsReadOnlyMedia(static_cast<IMAPI_MEDIA_PHYSICAL_TYPE>(type)) && type != IMAPI_MEDIA_TYPE_DISK)
        types.push_back(type);
  }
  *value = ToIntArray(types);
  return *value == nullptr ? E_OUTOFMEMORY : S_OK;
}

HRESULT DataWriter::get_CurrentPhysicalMediaType(IMAPI_MEDIA_PHYSICAL_TYPE* value) {
  if (value == nullptr) return E_POINTER;
  *value = IMAPI_MEDIA_TYPE_UNKNOWN;
  if (m_pRecorder == nullptr) return E_IMAPI_RECORDER_REQUIRED;
  return m_pRecorder->MediaType(value);
}

HRESULT DataWriter::get_FreeSectorsOnMedia(LONG* value) {
  if (value == nullptr) return E_POINTER;
  *value = 0;
  if (m_pRecorder == nullptr) return E_IMAPI_RECORDER_REQUIRED;
  int64_t blocks = 0;
  HRESULT hr = m_pRecorder->FreeBlocks(&blocks);
  if (SUCCEEDED(hr)) *value = static_cast<LONG>(blocks);
  return hr;
}

HRESULT DataWriter::put_ForceMediaToBeClosed(VARIANT_BOOL value) {
  m_bForceClose = value != VARIANT_FALSE;
  return S_OK;
}

HRESULT DataWriter::Write(IStream* data) {
  if (data == nullptr) return E_POINTER;
  if (m_pRecorder == nullptr) return E_IMAPI_RECORDER_REQUIRED;
  ImageStream* stream = OwnStream(data);
  ImageFileStream* file = stream == nullptr ? OwnImageFileStream(data) : nullptr;
  if (stream == nullptr && file == nullptr) return E_IMAPI_DF2DATA_STREAM_NOT_SUPPORTED;
  if (m_clientName.empty()) return E_IMAPI_DF2DATA_CLIENT_NAME_IS_NOT_VALID;
  Source image;
  if (stream != nullptr) {
    image = {stream->SizeBytes(),
             stream->DataStart(),
             [stream] { return stream->TakeSource(); },
             [] {
               // Messages of libisofs at SORRY or worse mean a file went missing or unreadable during the
               // write.
               std::string problem = TakeIsoProblem();
               return problem.empty() ? problem
                                      : "the disc does not hold the image as it was built: " + problem;
             },
             {SourceFileFailure, true}};
    ForgetSourceFileFailure();
  } else {
    image = {file->SizeBytes(),
             kImageFileHeadSectors,
             [file] { return file->TakeSource(); },
             [file] { return file->Problem(); },
             {[file] { return file->ReadProblem(); }, false}};
  }
  if (image.sizeBytes % 2048 != 0) return E_IMAPI_DF2DATA_STREAM_NOT_SUPPORTED;

  bool taken = false;
  int fd = -1;
  HRESULT hr = m_pRecorder->BeginExclusiveUse(m_clientName, &taken, &fd);
  if (SUCCEEDED(hr)) hr = WriteHeld(image, fd);
  m_pRecorder->EndExclusiveUse(taken);
  return hr;
}

HRESULT DataWriter::WriteHeld(const Source& image, int fd) {
  const RecorderTarget& target = m_pRecorder->Target();
  if (target.IsImageFile()) {
    if (IsReadOnlyMedia(target.imageMedia)) {
      ReportProblem(StandIn(target) +
                    " stands in for pressed media, which cannot be written: name a recordable medium after "
                    "its \"#\"");
      return E_IMAPI_DF2DATA_MEDIA_IS_NOT_SUPPORTED;
    }
    HRESULT hr = CheckImageFileBlank(fd, target.path);
    if (FAILED(hr)) return hr;
    int64_t capacity = MediaCapacityBlocks(target.imageMedia);
    if (capacity != kUnlimitedBlocks && image.sizeBytes / 2048 > capacity) {
      ReportProblem(StandIn(target) + ": the image (" + BlocksText(image.sizeBytes / 2048) +
                    ") does not fit the medium (" + BlocksText(capacity) + ")");
      return E_IMAPI_DF2DATA_STREAM_TOO_LARGE_FOR_CURRENT_MEDIA;
    }
    // Room for the whole image before its first byte, rather than a disk filled up for nothing.
    TargetProblem room = CheckRoom(fd, image.sizeBytes, target.path);
    if (FAILED(room.code)) {
      ReportProblem(room.reason);
      return room.code;
    }
  }
  ::burn_source* source = image.take();
  if (source == nullptr) return E_IMAPI_DF2DATA_STREAM_NOT_SUPPORTED;

  WriteReporter reporter(m_pEvents, static_cast<IDiscFormat2Data*>(this));
  reporter.Report(IMAPI_FORMAT2_DATA_WRITE_ACTION_VALIDATING_MEDIA, 0, 0);
  WriteChecksums sums;
  Verification verify{&sums, IMAPI_BURN_VERIFICATION_NONE, image.headSectors};
  get_BurnVerificationLevel(&verify.level);
  burn::burn_source* chunked =
      NewChunkedSource(reinterpret_cast<burn::burn_source*>(source), kImageChunkBytes,
                       verify.level != IMAPI_BURN_VERIFICATION_NONE ? &sums : nullptr);
  if (chunked == nullptr) return E_OUTOFMEMORY;
  InterruptGuard guard;
  GrabbedDrive drive;
  HRESULT hr = drive.Grab(m_pRecorder->BurnAddress(fd), false);
  if (SUCCEEDED(hr)) {
    WriteTarget written{target.IsImageFile(), target.kind == RecorderKind::kDrive ? -1 : fd};
    hr = BurnSource(drive.Drive(), written, chunked, image.sizeBytes, m_bForceClose, guard, reporter, verify,
                    image.readFailure);
    drive.Release(false);
  }
  burn::burn_source_free(chunked);
  // What the source lost can show once every sector is written (a disc closed, a write-once one spent):
  // the reason is told.
  std::string lost = image.lost();
  if (!lost.empty() && SUCCEEDED(hr)) {
    ReportProblem(lost);
    hr = E_FAIL;
  }
  // A signal that came once the last check was made still ends the run: its image does not stay.
  if (SUCCEEDED(hr) && guard.Interrupted()) hr = E_IMAPI_REQUEST_CANCELLED;
  // A half-written image file would pass for a disc that holds data: it goes back to blank. A run a
  // signal ends does not wait for the system to let go of what it cached of the file.
  if (FAILED(hr) && target.IsImageFile()) {
    if (guard.Interrupted())
      EmptyAside(fd);
    else if (ftruncate(fd, 0) != 0) {
      // Nothing more can be done; the write reports its failure all the same.
    }
  }
  if (SUCCEEDED(hr)) reporter.Report(IMAPI_FORMAT2_DATA_WRITE_ACTION_COMPLETED, 0, 0);
  guard.Finish();
  return hr;
}

}  // namespace posix
}  // namespace platform
