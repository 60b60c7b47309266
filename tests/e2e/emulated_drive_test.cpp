// The drive branch end to end on an emulated MMC recorder that unmodified libburn drives as /dev/sr0: each
// kind of disc in each state through /write (with and without /finalize), /erase, /eject and /close, with
// the exact console lines, the reason on standard error, the SCSI commands the drive received, the disc's
// state afterwards, and what was written read back from the disc's blocks by isoinfo and bsdtar.
#include "tests/e2e/emulated_drive.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "tests/e2e/e2e_fixture.h"

namespace e2e {
namespace {

enum class Act { kWrite, kWriteFinalize, kErase, kEject, kClose };

// What the disc is after the command.
enum class After {
  kAny,           // not looked at
  kAppendable,    // one more session, the disc still open
  kClosed,        // one more session, the disc finalized
  kBlank,         // no session, nothing recorded
  kUntouched,     // every block and the sessions as before
  kHeaderZeroed,  // overwritable media: the file system's first blocks are zeros
  kTrayOpen,
  kTrayClosed,
  kSpent,  // a track left short where the drive wanted it whole: nothing more can be written
};

enum class Who { kRoot, kRootWhileHeld, kNobody };

// A row of the table: a disc, a command, and what must come of it.
struct DriveCase {
  std::string name;
  std::string media;
  std::vector<std::string> settings;  // the disc's description beyond its media
  Act act = Act::kWrite;
  std::string out;  // standard output, exact
  int exitCode = 0;
  std::string reason;                // what standard error says (a part of it); "" when it says nothing
  std::string notInReason;           // what it must not say; "" when anything goes
  std::vector<std::string> sent;     // ledger lines, by their beginnings, in this order
  std::vector<std::string> notSent;  // beginnings of ledger lines that must not be there
  std::vector<std::string> env;      // more of the program's environment
  After after = After::kAny;
  Who who = Who::kRoot;
  bool small = false;        // the source makes an image under a CD track's minimum of 300 sectors
  int64_t sparseBlocks = 0;  // the source is one sparse file of this many 2048-byte blocks

  DriveCase Does(Act a) const {
    DriveCase c = *this;
    c.act = a;
    return c;
  }
  DriveCase Prints(const std::string& text, int code = 0) const {
    DriveCase c = *this;
    c.out = text;
    c.exitCode = code;
    return c;
  }
  DriveCase Says(const std::string& text) const {
    DriveCase c = *this;
    c.reason = text;
    return c;
  }
  DriveCase NeverSays(const std::string& text) const {
    DriveCase c = *this;
    c.notInReason = text;
    return c;
  }
  DriveCase Sends(const std::vector<std::string>& lines) const {
    DriveCase c = *this;
    c.sent = lines;
    return c;
  }
  DriveCase NeverSends(const std::vector<std::string>& lines) const {
    DriveCase c = *this;
    c.notSent = lines;
    return c;
  }
  DriveCase Leaves(After a) const {
    DriveCase c = *this;
    c.after = a;
    return c;
  }
  DriveCase With(const std::vector<std::string>& entries) const {
    DriveCase c = *this;
    c.env = entries;
    return c;
  }
  DriveCase By(Who w) const {
    DriveCase c = *this;
    c.who = w;
    return c;
  }
  DriveCase FromASmallSource() const {
    DriveCase c = *this;
    c.small = true;
    return c;
  }
  DriveCase FromASparseFileOf(int64_t blocks) const {
    DriveCase c = *this;
    c.sparseBlocks = blocks;
    return c;
  }
};

DriveCase Disc(const std::string& name, const std::string& media,
               const std::vector<std::string>& settings = {}) {
  DriveCase c;
  c.name = name;
  c.media = media;
  c.settings = settings;
  return c;
}

// Every command that changes a disc.
const std::vector<std::string> kNothingRecorded = {"WRITE",       "FORMAT UNIT",   "BLANK",
                                                   "CLOSE TRACK", "RESERVE TRACK", "SEND CUE SHEET"};

// ... nor closes the tray.
const std::vector<std::string> kNothingRecordedNorLoaded = {"WRITE",
                                                            "FORMAT UNIT",
                                                            "BLANK",
                                                            "CLOSE TRACK",
                                                            "RESERVE TRACK",
                                                            "SEND CUE SHEET",
                                                            "START STOP UNIT start=1 loej=1"};

std::string ImageLines(const std::string& media) {
  return "-Creating File System.\r\n-Setting volume label.\r\n-Chose media type: " + media +
         "\r\n-Adding files from the source folder to our burn task...\r\n-Burning media...\r\n";
}
std::string Written(const std::string& media) {
  return ImageLines(media) + "-Finalizing Session...\r\nBurn Complete!\r\n";
}
std::string Refused(const std::string& media) { return ImageLines(media) + kWriteFailed; }
// A folder larger than the disc has free: refused by the image builder, before anything is laid out.
std::string TooLarge(const std::string& media) {
  return "-Creating File System.\r\n-Setting volume label.\r\n-Chose media type: " + media +
         "\r\n-Adding files from the source folder to our burn task...\r\nFatal Error: Too many files. "
         "Exceeds "
         "size of disk\r\n" +
         kWriteFailed;
}

const char kErased[] = "-erasing the disk\r\n-erase complete\r\n";
// The erase's fatal lines end without a line end.
const char kEraseUnsupported[] = "-erasing the disk\r\nFatal Error: The current media type is unsupported";
const char kEraseNoMedia[] = "-erasing the disk\r\nFatal Error: There is no media in the device";
const char kEjected[] = "-ejecting the disk\r\n";
const char kTrayClosed[] = "-closing the tray\r\n-tray closed\r\n";
const char kTrayOpenReason[] =
    "the tray of /dev/sr0 is open: put a disc in and close it (morvadyn /close /dev/sr0)";

// A folder of one sparse file a little larger than what the disc has free (freeBlocks), though smaller than
// its media type: refused as it is added, with both sizes, and nothing sent that records.
DriveCase TooLargeFor(const DriveCase& disc, const std::string& media, int64_t freeBlocks) {
  return disc.FromASparseFileOf(freeBlocks + 8000)
      .Prints(TooLarge(media), 1)
      .Says("more than the medium holds: " + std::to_string(freeBlocks) + " blocks")
      .NeverSends(kNothingRecorded)
      .Leaves(After::kUntouched);
}

// Media libburn cannot write: refused with its reason, and nothing sent that records.
DriveCase NotWritten(const DriveCase& disc, const std::string& media) {
  return disc.Prints(Refused(media), 1)
      .Says("libburn cannot write")
      .NeverSends(kNothingRecorded)
      .Leaves(After::kUntouched);
}

std::vector<DriveCase> Cases() {
  // Where xorriso 1.5.4 (the peer on the same libburn) does otherwise, the row says so.
  return {
      // ---- /write on blank media: the write type, where the session starts, whether the disc stays open
      // CD in SAO from the first pregap (LBA -150); page 05h's multi-session field 3 keeps the disc open.
      Disc("CdRBlankStaysOpen", "CD-R")
          .Prints(Written("CD-R"))
          .Sends({"MODE SELECT(10) page=05 write_type=2 multi=3", "SEND CUE SHEET", "WRITE(10) lba=-150",
                  "SYNCHRONIZE CACHE"})
          .NeverSends({"CLOSE TRACK", "RESERVE TRACK", "BLANK", "FORMAT UNIT"})
          .Leaves(After::kAppendable),
      // /finalize: multi-session field 0, and the drive closes the disc after the lead-out.
      Disc("CdRBlankFinalized", "CD-R")
          .Does(Act::kWriteFinalize)
          .Prints(Written("CD-R"))
          .Sends({"SEND CUE SHEET", "WRITE(10) lba=-150", "SYNCHRONIZE CACHE"})
          .NeverSends({"MODE SELECT(10) page=05 write_type=2 multi=3", "CLOSE TRACK"})
          .Leaves(After::kClosed),
      Disc("CdRwBlankStaysOpen", "CD-RW")
          .Prints(Written("CD-RW"))
          .Sends({"MODE SELECT(10) page=05 write_type=2 multi=3", "SEND CUE SHEET", "WRITE(10) lba=-150"})
          .NeverSends({"BLANK"})
          .Leaves(After::kAppendable),
      Disc("CdRwBlankFinalized", "CD-RW")
          .Does(Act::kWriteFinalize)
          .Prints(Written("CD-RW"))
          .Sends({"MODE SELECT(10) page=05 write_type=2 multi=0", "SEND CUE SHEET", "WRITE(10) lba=-150"})
          .NeverSends({"MODE SELECT(10) page=05 write_type=2 multi=3", "BLANK"})
          .Leaves(After::kClosed),
      // DVD-R in incremental streaming (feature 21h): track and session closed, the disc left open.
      Disc("DvdRBlankStaysOpen", "DVD-R")
          .Prints(Written("DVD-R"))
          .Sends({"MODE SELECT(10) page=05 write_type=0 multi=3", "WRITE(10) lba=0",
                  "CLOSE TRACK/SESSION function=1", "CLOSE TRACK/SESSION function=2"})
          .NeverSends({"RESERVE TRACK"})
          .Leaves(After::kAppendable),
      // /finalize: DAO with the track reserved first; the drive closes the disc by itself.
      Disc("DvdRBlankFinalized", "DVD-R")
          .Does(Act::kWriteFinalize)
          .Prints(Written("DVD-R"))
          .Sends({"MODE SELECT(10) page=05 write_type=2 multi=0", "RESERVE TRACK", "WRITE(10) lba=0",
                  "SYNCHRONIZE CACHE"})
          .NeverSends({"CLOSE TRACK"})
          .Leaves(After::kClosed),
      // A DVD-RW blanked fully is written incrementally, like DVD-R.
      Disc("DvdRwBlankStaysOpen", "DVD-RW")
          .Prints(Written("DVD-RW"))
          .Sends({"MODE SELECT(10) page=05 write_type=0 multi=3", "WRITE(10) lba=0",
                  "CLOSE TRACK/SESSION function=2"})
          .NeverSends({"RESERVE TRACK", "BLANK", "FORMAT UNIT"})
          .Leaves(After::kAppendable),
      // /finalize: DAO, as on DVD-R.
      Disc("DvdRwBlankFinalized", "DVD-RW")
          .Does(Act::kWriteFinalize)
          .Prints(Written("DVD-RW"))
          .Sends({"MODE SELECT(10) page=05 write_type=2 multi=0", "RESERVE TRACK", "WRITE(10) lba=0"})
          .NeverSends({"CLOSE TRACK", "BLANK", "FORMAT UNIT"})
          .Leaves(After::kClosed),
      // A DVD-RW blanked fast takes DAO only: written closed, and the user is told. xorriso refuses it
      // without -close on; the program writes it, since /write asks for the folder on the disc.
      Disc("DvdRwFastBlankedIsClosedAndSaysSo", "DVD-RW", {"incremental=no"})
          .Prints(Written("DVD-RW"))
          .Says("closed after this write")
          .Sends({"MODE SELECT(10) page=05 write_type=2 multi=0", "RESERVE TRACK", "WRITE(10) lba=0"})
          .NeverSends({"CLOSE TRACK"})
          .Leaves(After::kClosed),
      // Asked to close it, the user is told nothing more.
      Disc("DvdRwFastBlankedFinalizedSaysNothing", "DVD-RW", {"incremental=no"})
          .Does(Act::kWriteFinalize)
          .Prints(Written("DVD-RW"))
          .Sends({"MODE SELECT(10) page=05 write_type=2 multi=0", "RESERVE TRACK", "WRITE(10) lba=0"})
          .NeverSends({"CLOSE TRACK", "BLANK"})
          .Leaves(After::kClosed),
      // A drive that claims incremental writing and fails the first WRITE with 5/64/00: libburn's documented
      // retry in DAO, which closes the disc. xorriso gives up there.
      Disc("DvdRwFalseFeature21IsWrittenAgainInDao", "DVD-RW", {"incremental=fails"})
          .Prints(Written("DVD-RW"))
          .Says("closed after this write")
          .Sends({"MODE SELECT(10) page=05 write_type=0 multi=3", "WRITE(10) lba=0 blocks=16 -> 5/64/00",
                  "MODE SELECT(10) page=05 write_type=2 multi=0", "RESERVE TRACK",
                  "WRITE(10) lba=0 blocks=16"})
          .NeverSends({"CLOSE TRACK"})
          .Leaves(After::kClosed),
      // DVD-R DL takes one session: DAO, closed, and the user is told (xorriso refuses it without -close on).
      Disc("DvdRDualLayerIsWrittenOnce", "DVD-R-DL")
          .Prints(Written("DVD-R Dual Layer"))
          .Says("takes one session only: it is closed after this write")
          .Sends({"MODE SELECT(10) page=05 write_type=2 multi=0", "RESERVE TRACK", "WRITE(10) lba=0"})
          .NeverSends({"CLOSE TRACK"})
          .Leaves(After::kClosed),
      Disc("DvdRDualLayerFinalizedSaysNothing", "DVD-R-DL")
          .Does(Act::kWriteFinalize)
          .Prints(Written("DVD-R Dual Layer"))
          .Sends({"MODE SELECT(10) page=05 write_type=2 multi=0", "RESERVE TRACK", "WRITE(10) lba=0"})
          .NeverSends({"CLOSE TRACK"})
          .Leaves(After::kClosed),
      // DVD+R: a reserved track, closed with its session (function 2), which leaves the disc open.
      Disc("DvdPlusRBlankStaysOpen", "DVD+R")
          .Prints(Written("DVD+R"))
          .Sends({"RESERVE TRACK", "WRITE(10) lba=0", "CLOSE TRACK/SESSION function=1",
                  "CLOSE TRACK/SESSION function=2"})
          .NeverSends({"CLOSE TRACK/SESSION function=5", "MODE SELECT(10) page=05"})
          .Leaves(After::kAppendable),
      // /finalize: closed with function 5, finalize with minimal radius.
      Disc("DvdPlusRBlankFinalized", "DVD+R")
          .Does(Act::kWriteFinalize)
          .Prints(Written("DVD+R"))
          .Sends({"RESERVE TRACK", "WRITE(10) lba=0", "CLOSE TRACK/SESSION function=1",
                  "CLOSE TRACK/SESSION function=5"})
          .NeverSends({"CLOSE TRACK/SESSION function=2"})
          .Leaves(After::kClosed),
      Disc("DvdPlusRDualLayerStaysOpen", "DVD+R-DL")
          .Prints(Written("DVD+R Dual Layer"))
          .Sends({"RESERVE TRACK", "WRITE(10) lba=0", "CLOSE TRACK/SESSION function=2"})
          .NeverSends({"CLOSE TRACK/SESSION function=5"})
          .Leaves(After::kAppendable),
      Disc("DvdPlusRDualLayerFinalized", "DVD+R-DL")
          .Does(Act::kWriteFinalize)
          .Prints(Written("DVD+R Dual Layer"))
          .Sends({"RESERVE TRACK", "WRITE(10) lba=0", "CLOSE TRACK/SESSION function=5"})
          .NeverSends({"CLOSE TRACK/SESSION function=2"})
          .Leaves(After::kClosed),
      // BD-R without spare areas is written as it is, never formatted first.
      Disc("BdRUnformattedStaysOpen", "BD-R")
          .Prints(Written("Blu-ray media"))
          .Sends({"RESERVE TRACK", "WRITE(10) lba=0", "CLOSE TRACK/SESSION function=2"})
          .NeverSends({"FORMAT UNIT"})
          .Leaves(After::kAppendable),
      Disc("BdRUnformattedFinalized", "BD-R")
          .Does(Act::kWriteFinalize)
          .Prints(Written("Blu-ray media"))
          .Sends({"RESERVE TRACK", "WRITE(10) lba=0", "CLOSE TRACK/SESSION function=6"})
          .NeverSends({"FORMAT UNIT", "CLOSE TRACK/SESSION function=2"})
          .Leaves(After::kClosed),
      // BD-R with spares (formatted: its drive calls it appendable with an empty session); /finalize closes
      // it with function 6.
      Disc("BdRWithSparesFinalized", "BD-R", {"spares=1"})
          .Does(Act::kWriteFinalize)
          .Prints(Written("Blu-ray media"))
          .Sends({"RESERVE TRACK", "WRITE(10) lba=0", "CLOSE TRACK/SESSION function=6"})
          .NeverSends({"FORMAT UNIT"})
          .Leaves(After::kClosed),
      // A new DVD+RW: libburn formats it on its own write path and stops the drive's background format with
      // CLOSE TRACK/SESSION (as xorriso's write does); a format of the program's own beforehand would leave
      // that format running.
      Disc("DvdPlusRwNewIsFormattedByTheWriteAndClosed", "DVD+RW")
          .Prints(Written("DVD+RW"))
          .Sends({"FORMAT UNIT type=26", "WRITE(10) lba=0", "CLOSE TRACK/SESSION function=2"})
          .NeverSends({"BLANK"}),
      // Media written in place have no session to close: /finalize changes nothing on them.
      Disc("DvdPlusRwNewFinalizedIsWrittenTheSameWay", "DVD+RW")
          .Does(Act::kWriteFinalize)
          .Prints(Written("DVD+RW"))
          .Sends({"FORMAT UNIT type=26", "WRITE(10) lba=0", "CLOSE TRACK/SESSION function=2"})
          .NeverSends({"BLANK"}),
      Disc("DvdPlusRwFormattedIsWrittenInPlace", "DVD+RW", {"formatted=1"})
          .Prints(Written("DVD+RW"))
          .Sends({"WRITE(10) lba=0"})
          .NeverSends({"FORMAT UNIT", "CLOSE TRACK", "BLANK"}),
      // New DVD-RAM and BD-RE: formatted first, with the default format (type 00h) and no certification,
      // which takes hours on a real drive; xorriso's -format as_needed does the same.
      Disc("DvdRamNewGetsTheDefaultFormat", "DVD-RAM")
          .Prints(Written("DVD-RAM"))
          .Sends({"FORMAT UNIT type=00 subtype=0 blocks=2236704 certification=none", "WRITE(10) lba=0"})
          .NeverSends({"BLANK"}),
      Disc("BdReNewGetsTheDefaultFormat", "BD-RE")
          .Prints(Written("Blu-ray Rewritable media"))
          .Sends({"FORMAT UNIT type=00 subtype=0 blocks=11826176 certification=none", "WRITE(10) lba=0"})
          .NeverSends({"BLANK"}),
      Disc("BdReNewFinalizedGetsTheDefaultFormat", "BD-RE")
          .Does(Act::kWriteFinalize)
          .Prints(Written("Blu-ray Rewritable media"))
          .Sends({"FORMAT UNIT type=00 subtype=0 blocks=11826176 certification=none", "WRITE(10) lba=0"})
          .NeverSends({"BLANK", "CLOSE TRACK"}),
      // A format that takes its time: the drive says NOT READY, format in progress (2/04/04), with its
      // progress until it is done, and the write follows.
      Disc("ASlowFormatIsWaitedFor", "BD-RE", {"slow_ms=2500"})
          .Prints(Written("Blu-ray Rewritable media"))
          .Sends({"FORMAT UNIT type=00", "TEST UNIT READY -> 2/04/04", "WRITE(10) lba=0"})
          .NeverSends({"BLANK"}),
      Disc("BdReFormattedIsWrittenInPlace", "BD-RE", {"formatted=1"})
          .Prints(Written("Blu-ray Rewritable media"))
          .Sends({"WRITE(10) lba=0"})
          .NeverSends({"FORMAT UNIT", "BLANK"}),
      // DVD-RW in restricted overwrite is formatted already: written in place, in whole ECC blocks.
      Disc("DvdRwRestrictedOverwriteIsWrittenInPlace", "DVD-RW-RO")
          .Prints(Written("DVD-RW"))
          .Sends({"WRITE(10) lba=0 blocks=16"})
          .NeverSends({"FORMAT UNIT", "BLANK", "CLOSE TRACK"}),

      // ---- /write refused: nothing sent that records
      // Write-once media holding data: /erase cannot help them, and the reason does not suggest it.
      Disc("CdRAppendableIsRefused", "CD-R", {"status=appendable"})
          .Prints(Refused("CD-R"), 1)
          .Says("holds data")
          .NeverSays("/erase")
          .NeverSends(kNothingRecorded)
          .Leaves(After::kUntouched),
      Disc("CdRClosedIsRefused", "CD-R", {"status=closed"})
          .Prints(Refused("CD-R"), 1)
          .Says("holds data")
          .NeverSays("/erase")
          .NeverSends(kNothingRecorded)
          .Leaves(After::kUntouched),
      Disc("DvdRAppendableIsRefused", "DVD-R", {"status=appendable"})
          .Prints(Refused("DVD-R"), 1)
          .Says("holds data")
          .NeverSays("/erase")
          .NeverSends(kNothingRecorded)
          .Leaves(After::kUntouched),
      Disc("DvdRClosedIsRefused", "DVD-R", {"status=closed"})
          .Prints(Refused("DVD-R"), 1)
          .Says("holds data")
          .NeverSays("/erase")
          .NeverSends(kNothingRecorded)
          .Leaves(After::kUntouched),
      Disc("DvdPlusRAppendableIsRefused", "DVD+R", {"status=appendable"})
          .Prints(Refused("DVD+R"), 1)
          .Says("holds data")
          .NeverSays("/erase")
          .NeverSends(kNothingRecorded)
          .Leaves(After::kUntouched),
      Disc("DvdPlusRClosedIsRefused", "DVD+R", {"status=closed"})
          .Prints(Refused("DVD+R"), 1)
          .Says("holds data")
          .NeverSays("/erase")
          .NeverSends(kNothingRecorded)
          .Leaves(After::kUntouched),
      Disc("BdRAppendableIsRefused", "BD-R", {"status=appendable"})
          .Prints(Refused("Blu-ray media"), 1)
          .Says("holds data")
          .NeverSays("/erase")
          .NeverSends(kNothingRecorded)
          .Leaves(After::kUntouched),
      Disc("BdRClosedIsRefused", "BD-R", {"status=closed"})
          .Prints(Refused("Blu-ray media"), 1)
          .Says("holds data")
          .NeverSays("/erase")
          .NeverSends(kNothingRecorded)
          .Leaves(After::kUntouched),
      // Rewritable media holding data: /erase makes them writable again, and the reason says so.
      Disc("CdRwAppendableIsRefusedUntilErased", "CD-RW", {"status=appendable"})
          .Prints(Refused("CD-RW"), 1)
          .Says("/erase makes it writable again")
          .NeverSends(kNothingRecorded)
          .Leaves(After::kUntouched),
      Disc("CdRwClosedIsRefusedUntilErased", "CD-RW", {"status=closed"})
          .Prints(Refused("CD-RW"), 1)
          .Says("/erase makes it writable again")
          .NeverSends(kNothingRecorded)
          .Leaves(After::kUntouched),
      Disc("DvdRwAppendableIsRefusedUntilErased", "DVD-RW", {"status=appendable"})
          .Prints(Refused("DVD-RW"), 1)
          .Says("/erase makes it writable again")
          .NeverSends(kNothingRecorded)
          .Leaves(After::kUntouched),
      Disc("DvdRwClosedIsRefusedUntilErased", "DVD-RW", {"status=closed"})
          .Prints(Refused("DVD-RW"), 1)
          .Says("/erase makes it writable again")
          .NeverSends(kNothingRecorded)
          .Leaves(After::kUntouched),
      // Media written in place report blank whatever they hold: the file system at their start decides.
      Disc("DvdPlusRwHoldingDataIsRefusedUntilErased", "DVD+RW", {"status=appendable"})
          .Prints(Refused("DVD+RW"), 1)
          .Says("/erase makes it writable again")
          .NeverSends(kNothingRecorded)
          .Leaves(After::kUntouched),
      Disc("BdReHoldingDataIsRefusedUntilErased", "BD-RE", {"status=appendable"})
          .Prints(Refused("Blu-ray Rewritable media"), 1)
          .Says("/erase makes it writable again")
          .NeverSends(kNothingRecorded)
          .Leaves(After::kUntouched),
      // Pressed media.
      Disc("CdRomIsRefused", "CD-ROM")
          .Prints(Refused("CD-ROM or CD-R/RW media"), 1)
          .Says("libburn cannot write")
          .NeverSends(kNothingRecorded)
          .Leaves(After::kUntouched),
      Disc("DvdRomIsRefused", "DVD-ROM")
          .Prints(Refused("DVD ROM"), 1)
          .Says("libburn cannot write")
          .NeverSends(kNothingRecorded)
          .Leaves(After::kUntouched),
      Disc("BdRomIsRefused", "BD-ROM")
          .Prints(Refused("Blu-ray DVD (BD-ROM)"), 1)
          .Says("libburn cannot write")
          .NeverSends(kNothingRecorded)
          .Leaves(After::kUntouched),
      // No disc, and a tray left open: no media type to choose the image's defaults for.
      Disc("NoDiscIsRefused", "none")
          .Prints(Refused("Unknown Media Type"), 1)
          .Says("there is no disc in the drive")
          .NeverSends(kNothingRecorded),
      // An open tray is not closed by the write: the user is told how to close it.
      Disc("OpenTrayIsRefused", "DVD+R", {"tray=open"})
          .Prints(Refused("Unknown Media Type"), 1)
          .Says(kTrayOpenReason)
          .NeverSends(kNothingRecordedNorLoaded)
          .Leaves(After::kTrayOpen),
      // A folder larger than the disc has free, but not than its type's nominal size (a 25 GB BD-R, a BD-R
      // with spare areas, a 74-minute CD-R), is refused before the image is laid out, with both sizes.
      TooLargeFor(Disc("AFolderLargerThanABdRIsRefusedFirst", "BD-R"), "Blu-ray media", 12219392),
      TooLargeFor(Disc("AFolderLargerThanABdRWithSparesIsRefusedFirst", "BD-R", {"spares=1"}),
                  "Blu-ray media", 11826176),
      TooLargeFor(Disc("AFolderLargerThanA74MinuteCdRIsRefusedFirst", "CD-R", {"blocks=333000"}), "CD-R",
                  333000),
      // Kinds libburn does not write, as drives report them: refused before anything is sent.
      NotWritten(Disc("DvdRDualLayerJumpIsRefused", "DVD-R-DL-LJ"), "DVD-R Dual Layer"),
      NotWritten(Disc("DvdPlusRwDualLayerIsRefused", "DVD+RW-DL"), "DVD+RW DL"),
      NotWritten(Disc("BdRInRandomRecordingIsRefused", "BD-R-RRM"), "Blu-ray media"),

      // ---- /erase
      // CD-RW: a fast blank leaves it fully usable.
      Disc("CdRwAppendableIsBlankedFast", "CD-RW", {"status=appendable"})
          .Does(Act::kErase)
          .Prints(kErased)
          .Sends({"BLANK type=1"})
          .NeverSends({"WRITE", "FORMAT UNIT"})
          .Leaves(After::kBlank),
      Disc("CdRwBlankIsLeftAsItIs", "CD-RW")
          .Does(Act::kErase)
          .Prints(kErased)
          .NeverSends(kNothingRecorded)
          .Leaves(After::kBlank),
      // DVD-RW written in sequence: a full blank, after which it is written incrementally again (after a
      // fast one it would take DAO only).
      Disc("DvdRwAppendableIsBlankedFully", "DVD-RW", {"status=appendable"})
          .Does(Act::kErase)
          .Prints(kErased)
          .Sends({"BLANK type=0"})
          .NeverSends({"WRITE", "FORMAT UNIT"})
          .Leaves(After::kBlank),
      // A blank DVD-RW is left as it is, also one blanked fast elsewhere (as xorriso's -blank as_needed).
      Disc("DvdRwBlankIsLeftAsItIs", "DVD-RW")
          .Does(Act::kErase)
          .Prints(kErased)
          .NeverSends(kNothingRecorded)
          .Leaves(After::kBlank),
      Disc("DvdRwFastBlankedIsLeftAsItIs", "DVD-RW", {"incremental=no"})
          .Does(Act::kErase)
          .Prints(kErased)
          .NeverSends(kNothingRecorded)
          .Leaves(After::kBlank),
      // Media written in place lose their first blocks: no blank, no format.
      Disc("DvdPlusRwHoldingDataLosesItsHeader", "DVD+RW", {"status=appendable"})
          .Does(Act::kErase)
          .Prints(kErased)
          .Sends({"WRITE(10) lba=0"})
          .NeverSends({"BLANK", "FORMAT UNIT"})
          .Leaves(After::kHeaderZeroed),
      Disc("BdReHoldingDataLosesItsHeader", "BD-RE", {"status=appendable"})
          .Does(Act::kErase)
          .Prints(kErased)
          .Sends({"WRITE(10) lba=0"})
          .NeverSends({"BLANK", "FORMAT UNIT"})
          .Leaves(After::kHeaderZeroed),
      Disc("DvdRwRestrictedOverwriteLosesItsHeader", "DVD-RW-RO", {"status=appendable"})
          .Does(Act::kErase)
          .Prints(kErased)
          .Sends({"WRITE(10) lba=0 blocks=16"})
          .NeverSends({"BLANK", "FORMAT UNIT"})
          .Leaves(After::kHeaderZeroed),
      Disc("BdReNewIsLeftAsItIs", "BD-RE")
          .Does(Act::kErase)
          .Prints(kErased)
          .NeverSends(kNothingRecorded)
          .Leaves(After::kUntouched),
      // What cannot be erased, with nothing sent to it.
      Disc("CdRCannotBeErased", "CD-R", {"status=appendable"})
          .Does(Act::kErase)
          .Prints(kEraseUnsupported, 1)
          .Says("cannot be erased")
          .NeverSends(kNothingRecorded)
          .Leaves(After::kUntouched),
      Disc("DvdPlusRCannotBeErased", "DVD+R", {"status=closed"})
          .Does(Act::kErase)
          .Prints(kEraseUnsupported, 1)
          .Says("cannot be erased")
          .NeverSends(kNothingRecorded)
          .Leaves(After::kUntouched),
      Disc("DvdRomCannotBeErased", "DVD-ROM")
          .Does(Act::kErase)
          .Prints(kEraseUnsupported, 1)
          .Says("cannot be erased")
          .NeverSends(kNothingRecorded)
          .Leaves(After::kUntouched),
      Disc("NoDiscToErase", "none")
          .Does(Act::kErase)
          .Prints(kEraseNoMedia, 1)
          .Says("there is no disc in the drive")
          .NeverSends(kNothingRecorded),
      Disc("OpenTrayToErase", "CD-RW", {"status=appendable", "tray=open"})
          .Does(Act::kErase)
          .Prints(kEraseNoMedia, 1)
          .Says(kTrayOpenReason)
          .NeverSends(kNothingRecordedNorLoaded)
          .Leaves(After::kTrayOpen),
      // A blank that takes its time: the drive says NOT READY with its progress until it is done.
      Disc("ASlowBlankIsWaitedFor", "CD-RW", {"status=appendable", "slow_ms=2500"})
          .Does(Act::kErase)
          .Prints(kErased)
          .Sends({"BLANK type=1 immed=1", "TEST UNIT READY -> 2/04/07", "TEST UNIT READY"})
          .NeverSends({"WRITE"})
          .Leaves(After::kBlank),

      // ---- /eject and /close: START STOP UNIT with LoEj, whatever the tray holds
      Disc("EjectOpensTheTray", "DVD+R", {"status=appendable"})
          .Does(Act::kEject)
          .Prints(kEjected)
          .Sends({"START STOP UNIT start=0 loej=1"})
          .NeverSends(kNothingRecorded)
          .Leaves(After::kTrayOpen),
      Disc("EjectWithoutADisc", "none")
          .Does(Act::kEject)
          .Prints(kEjected)
          .Sends({"START STOP UNIT start=0 loej=1"})
          .Leaves(After::kTrayOpen),
      Disc("CloseLoadsTheDisc", "DVD+R", {"tray=open"})
          .Does(Act::kClose)
          .Prints(kTrayClosed)
          .Sends({"START STOP UNIT start=1 loej=1"})
          .NeverSends(kNothingRecorded)
          .Leaves(After::kTrayClosed),
      Disc("CloseOnAClosedTray", "DVD+R")
          .Does(Act::kClose)
          .Prints(kTrayClosed)
          .Sends({"START STOP UNIT start=1 loej=1"})
          .NeverSends(kNothingRecorded)
          .Leaves(After::kTrayClosed),

      // ---- faults of the drive
      // A write error midway: the write fails with the drive's reason (the disc is spent).
      Disc("AWriteErrorFailsTheWrite", "DVD+R", {"fault_write_lba=100"})
          .Prints(Refused("DVD+R"), 1)
          .Says("Write error")
          .Sends({"WRITE(10) lba=96 blocks=16 -> 3/0C/00"}),
      // A write error in one go (DAO): the drive reports the track left short, and the disc is spent.
      Disc("AWriteErrorSpendsADaoDvdR", "DVD-R", {"fault_write_lba=100"})
          .Does(Act::kWriteFinalize)
          .Prints(Refused("DVD-R"), 1)
          .Says("Write error")
          .Sends({"RESERVE TRACK", "WRITE(10) lba=96 blocks=16 -> 3/0C/00", "SYNCHRONIZE CACHE"})
          .Leaves(After::kSpent),
      // A block that does not read back: the write fails although every WRITE succeeded.
      Disc("AnUnreadableBlockFailsTheWrite", "DVD+R", {"fault_read_lba=600"})
          .Prints(Refused("DVD+R"), 1)
          .Says("read back")
          .Sends({"WRITE(10) lba=0", "CLOSE TRACK/SESSION function=2", "READ(10)"}),
      // The drive gone midway (unplugged): the write fails, and the program ends.
      Disc("ALostDriveFailsTheWrite", "DVD+R", {"fault_lost_after_writes=5"})
          .Prints(Refused("DVD+R"), 1)
          .Says("transfer command")
          .Sends({"WRITE(10) lba=64", "WRITE(10) lba=80 blocks=16 -> drive lost"}),
      // Another program holds the drive: refused before any image is built, with the holder named.
      Disc("AHeldDriveIsRefused", "DVD+R")
          .Prints(kWriteFailed, 1)
          .Says("is in use by sleep (process")
          .NeverSends(kNothingRecorded)
          .Leaves(After::kUntouched)
          .By(Who::kRootWhileHeld),
      // An image under 300 sectors: libburn pads the CD track to its minimum, and the write is whole.
      Disc("CdRWithASmallImageIsWrittenAndPadded", "CD-R")
          .FromASmallSource()
          .Prints(Written("CD-R"))
          .Sends({"SEND CUE SHEET", "WRITE(10) lba=-150", "SYNCHRONIZE CACHE"})
          .Leaves(After::kAppendable),
      // Another user, outside the drive's group, without a setting: the drive scan cannot open the drive,
      // and standard error says why there is no recorder.
      Disc("AnotherUserFindsNoDriveAndIsToldWhy", "DVD+R")
          .Prints(
              "Fatal Error: Could not init the DVD/CD Burning subsystem: There are no detected drives that "
              "are writeable\r\n",
              1)
          .Says("no permission to use /dev/sr0 (it belongs to the group cdrom)")
          .NeverSends(kNothingRecorded)
          .Leaves(After::kUntouched)
          .By(Who::kNobody),
      // Another user, outside the drive's group: the drive is named in the setting, since the drive scan
      // cannot open it to find it.
      Disc("AnotherUserMayNotUseTheDrive", "DVD+R")
          .With({"MORVADYN_RECORDERS=E:=/dev/sr0"})
          .Prints(kWriteFailed, 1)
          .Says("no permission to use /dev/sr0 (it belongs to the group cdrom)")
          .NeverSends(kNothingRecorded)
          .Leaves(After::kUntouched)
          .By(Who::kNobody),
  };
}

// Test output names a case by its name.
void PrintTo(const DriveCase& c, std::ostream* out) { *out << c.name; }

class EmulatedDriveTest : public EmulatedDriveFixture, public ::testing::WithParamInterface<DriveCase> {
 protected:
  /// The command line of the case, run by its user.
  std::vector<std::string> CommandLine(const DriveCase& c) {
    std::vector<std::string> command =
        c.who == Who::kNobody ? AsNobody() : std::vector<std::string>{BinaryPath()};
    command.push_back("/noheader");
    switch (c.act) {
      case Act::kWrite:
      case Act::kWriteFinalize:
        command.insert(command.end(), {"/write", Scratch("source").string(), "/dev/sr0", "/vol", "Emulated"});
        if (c.act == Act::kWriteFinalize) command.push_back("/finalize");
        break;
      case Act::kErase:
        command.insert(command.end(), {"/erase", "/dev/sr0"});
        break;
      case Act::kEject:
        command.insert(command.end(), {"/eject", "/dev/sr0"});
        break;
      case Act::kClose:
        command.insert(command.end(), {"/close", "/dev/sr0"});
        break;
    }
    return command;
  }

  void ExpectDiscReadsBack() {
    fs::path image = Scratch("session.iso");
    ASSERT_TRUE(m_drive.ExtractLastImage(image)) << "no ISO 9660 volume where the session starts";
    EXPECT_EQ("EMULATED", disc_contents::VolumeId(image));
    ASSERT_TRUE(disc_contents::ExtractWithBsdtar(image, Scratch("read")));
    EXPECT_EQ(std::vector<std::string>(), disc_contents::CompareTrees(Scratch("source"), Scratch("read")));
  }

  void ExpectAfter(const DriveCase& c, const std::map<std::string, std::string>& before,
                   const std::string& blocksBefore) {
    std::map<std::string, std::string> state = m_drive.State();
    auto sessions = [](const std::string& list) {
      return list.empty() ? 0 : 1 + std::count(list.begin(), list.end(), ',');
    };
    switch (c.after) {
      case After::kAny:
        break;
      case After::kAppendable:
      case After::kClosed:
        EXPECT_EQ(sessions(before.at("sessions")) + 1, sessions(state["sessions"])) << state["sessions"];
        EXPECT_EQ(c.after == After::kClosed ? "1" : "0", state["finalized"]);
        EXPECT_EQ(0u, state.count("track")) << "a track was left open";
        break;
      case After::kBlank:
        EXPECT_EQ("", state["sessions"]);
        EXPECT_EQ(0u, state.count("track"));
        EXPECT_EQ("0", state["finalized"]);
        break;
      case After::kUntouched:
        EXPECT_EQ(before.at("sessions"), state["sessions"]);
        EXPECT_EQ(before.at("finalized"), state["finalized"]);
        EXPECT_TRUE(blocksBefore == m_drive.DiscBytes()) << "the disc's blocks changed";
        break;
      case After::kHeaderZeroed:
        EXPECT_EQ(std::string(64 * 1024, '\0'), m_drive.Blocks(0, 32));
        break;
      case After::kTrayOpen:
      case After::kTrayClosed:
        EXPECT_EQ(c.after == After::kTrayOpen ? "open" : "closed", state["tray"]);
        break;
      case After::kSpent:
        EXPECT_EQ("1", state["damaged"]);
        break;
    }
  }
};

TEST_P(EmulatedDriveTest, Case) {
  const DriveCase& c = GetParam();
  if (c.small) {
    disc_contents::WriteFile(Scratch("source") / "small.bin", disc_contents::RandomBytes(100000, 8));
  } else if (c.sparseBlocks > 0) {
    fs::create_directories(Scratch("source"));
    disc_contents::WriteFile(Scratch("source") / "sparse.bin", "");
    fs::resize_file(Scratch("source") / "sparse.bin", static_cast<uintmax_t>(c.sparseBlocks) * 2048);
  } else {
    disc_contents::MakeAwkwardTree(Scratch("source"));
  }
  // The disc as described, before the command.
  m_drive.Insert(c.media, c.settings);
  ASSERT_EQ(0, m_drive.Run({"/bin/true"}).exitCode);
  std::map<std::string, std::string> before = m_drive.State();
  std::string blocksBefore = m_drive.DiscBytes();
  disc_contents::WriteFile(m_drive.Folder() / "ledger", "");

  platform::ProcessResult result = m_drive.Run(CommandLine(c), c.who == Who::kRootWhileHeld, c.env);
  std::vector<std::string> ledger = m_drive.Ledger();
  std::string commands;
  for (const std::string& line : ledger) commands += "\n  " + line;

  EXPECT_EQ(c.out, result.out) << result.err;
  EXPECT_EQ(c.exitCode, result.exitCode) << result.err;
  if (c.reason.empty()) {
    EXPECT_EQ("", result.err);
  } else {
    EXPECT_NE(std::string::npos, result.err.find(c.reason)) << result.err;
  }
  if (!c.notInReason.empty()) {
    EXPECT_EQ(std::string::npos, result.err.find(c.notInReason)) << result.err;
  }
  EXPECT_EQ(std::vector<std::string>(), emulated::MissingInOrder(ledger, c.sent)) << "sent:" << commands;
  EXPECT_EQ(std::vector<std::string>(), emulated::LinesBeginningWith(ledger, c.notSent))
      << "sent:" << commands;
  ExpectAfter(c, before, blocksBefore);
  if (c.act == Act::kWrite || c.act == Act::kWriteFinalize) {
    // Never a test write, which records nothing: the disc would stay blank, a real one too.
    for (const std::string& line : emulated::LinesBeginningWith(ledger, {"MODE SELECT(10) page=05"}))
      EXPECT_NE(std::string::npos, line.find(" test=0")) << line;
    if (c.exitCode == 0) ExpectDiscReadsBack();
  }
}

INSTANTIATE_TEST_SUITE_P(Table, EmulatedDriveTest, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<DriveCase>& info) { return info.param.name; });

}  // namespace
}  // namespace e2e
