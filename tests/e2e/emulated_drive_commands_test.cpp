// The emulated recorder is as strict as a real one: command sequences libburn would not send, put to it by
// scsi-send, and what the drive answers at each step. A lenient drive would pass a write that spends a real
// disc, or describe discs that no real drive shows.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "tests/e2e/e2e_fixture.h"
#include "tests/e2e/emulated_drive.h"

namespace e2e {
namespace {

// A disc, the commands sent to it in one run of scsi-send, and lines its answers must begin, in order.
struct CommandsCase {
  std::string name;
  std::string media;
  std::vector<std::string> settings;
  std::vector<std::string> commands;
  std::vector<std::string> answers;
  // The disc was just put in, and the drive has not told of the change yet; else it has, to someone else.
  bool justInserted = false;
};

void PrintTo(const CommandsCase& c, std::ostream* out) { *out << c.name; }

// Incremental writing of DVD-R in fixed packets of 16 blocks, the disc left open after each session.
const char kIncremental[] = "select05 type=0 fp=1 packet=16 multi=3";
// CD track at once, the disc left open.
const char kCdTao[] = "select05 type=1 multi=3";

std::vector<CommandsCase> Cases() {
  return {
      // ---- a test write (page 05h) records nothing: the disc stays as it was
      {"ATestWriteOnACdRecordsNothing",
       "CD-R",
       {},
       {"select05 type=1 test=1", "write 0 32", "sync", "close 1 255", "close 2", "discinfo", "read 0 1"},
       {"write 0 32 -> ok", "close 2 -> ok", "discinfo -> ok status=blank", "read 0 1 -> 5/21/00"}},
      {"ATestWriteOnADvdMinusRRecordsNothing",
       "DVD-R",
       {},
       {"select05 type=0 test=1 fp=1 packet=16 multi=3", "write 0 16", "write 16 16", "close 1 1", "close 2",
        "discinfo", "trackinfo track 1"},
       {"write 16 16 -> ok", "discinfo -> ok status=blank",
        "trackinfo track 1 -> ok track=1 session=1 start=0 size=2298496 nwa=0"}},

      // ---- FORMAT UNIT takes a format the drive offered, by type and size, in a well-formed list
      {"FormatUnitTakesOnlyAnOfferedFormat",
       "BD-RE",
       {},
       {"capacities", "format 0 12345", "format 0 11826176"},
       {"capacities -> ok current=12219392/1 00:11826176:12288", "format 0 12345 -> 5/26/00",
        "format 0 11826176 -> ok"}},
      {"FormatUnitRefusesAnEmptyOrOddList",
       "DVD+RW",
       {},
       {"formatlist 00020000", "formatlist 0002000a00000000000000000000000000000000",
        "formatlist 000200080000", "format 38 2295104"},
       {"formatlist 00020000 -> 5/26/00", "formatlist 0002000a00000000000000000000000000000000 -> 5/26/00",
        "formatlist 000200080000 -> 5/26/00", "format 38 2295104 -> ok"}},

      // ---- CLOSE TRACK/SESSION closes what is open, of a track that exists, by a function the media have
      {"CloseRefusesWhatIsNotOpen",
       "DVD-R",
       {},
       {"close 1 1", "close 2", kIncremental, "write 0 16", "close 1 2", "close 1 1", "close 1 1", "close 2",
        "close 2"},
       {"close 1 1 -> 5/2C/00", "close 2 -> 5/2C/00", "close 1 2 -> 5/24/00", "close 1 1 -> ok",
        "close 1 1 -> 5/2C/00", "close 2 -> ok", "close 2 -> 5/2C/00"}},
      {"CloseRefusesADvdPlusRFunctionOnADvdMinusR",
       "DVD-R",
       {},
       {kIncremental, "write 0 16", "close 6", "close 5", "discinfo"},
       {"close 6 -> 5/24/00", "close 5 -> 5/24/00", "discinfo -> ok status=appendable"}},
      {"CloseRefusesFinalizingWithMinimalRadiusOnACdR",
       "CD-R",
       {},
       {kCdTao, "write 0 300", "close 5", "close 1 255", "close 2"},
       {"close 5 -> 5/24/00", "close 1 255 -> ok", "close 2 -> ok"}},

      // ---- a complete track never grows: a WRITE into it, or at its end, is refused
      {"AClosedReservedTrackNeverGrows",
       "DVD+R",
       {},
       {"reserve 64", "write 0 32", "close 1 1", "write 32 32", "trackinfo track 1", "trackinfo track 2"},
       {"write 32 32 -> 5/21/02", "trackinfo track 1 -> ok track=1 session=1 start=0 size=64 free=0 last=31",
        "trackinfo track 2 -> ok track=2 session=1 start=64 size="}},
      {"AClosedCdTrackNeverGrows",
       "CD-R",
       {},
       {kCdTao, "write 0 300", "close 1 255", "write 300 16", "trackinfo track 1"},
       {"write 300 16 -> 5/21/02", "trackinfo track 1 -> ok track=1 session=1 start=0 size=300"}},

      // ---- fixed packets are written whole
      {"FixedPacketsAreWrittenWhole",
       "DVD-R",
       {},
       {kIncremental, "write 0 16", "write 16 8", "write 16 32", "trackinfo track 1"},
       {"write 0 16 -> ok", "write 16 8 -> 5/64/01", "write 16 32 -> ok",
        "trackinfo track 1 -> ok track=1 session=1 start=0 size=2298496 nwa=48"}},

      // ---- a track reserved for one go, synchronised short: the drive says so, and the disc is spent
      {"ADaoDvdMinusRLeftShortIsSpent",
       "DVD-R",
       {},
       {"select05 type=2", "reserve 64", "write 0 32", "sync", "discinfo", "write 32 32"},
       {"sync -> 5/72/04",
        "discinfo -> ok status=complete erasable=0 sessions=1 first_track=1 last_track=1 "
        "last_session=damaged",
        "write 32 32 -> 5/21/02"}},
      {"ADaoDvdMinusRwLeftShortIsSpent",
       "DVD-RW",
       {"incremental=no"},
       {"select05 type=2", "reserve 64", "write 0 32", "sync", "discinfo"},
       {"sync -> 5/72/04",
        "discinfo -> ok status=complete erasable=1 sessions=1 first_track=1 last_track=1 "
        "last_session=damaged"}},
      {"AReservedBdRTrackLeftShortIsSpent",
       "BD-R",
       {},
       {"reserve 64", "write 0 32", "sync", "discinfo", "reserve 32"},
       {"sync -> 5/72/04", "discinfo -> ok status=complete", "reserve 32 -> 5/2C/00"}},

      // ---- READ DISC INFORMATION's Erasable bit for media written in place
      {"ADvdPlusRwIsErasable", "DVD+RW", {}, {"discinfo"}, {"discinfo -> ok status=blank erasable=1"}},
      {"ADvdRamIsErasable", "DVD-RAM", {}, {"discinfo"}, {"discinfo -> ok status=blank erasable=1"}},
      {"ABdReIsErasable", "BD-RE", {}, {"discinfo"}, {"discinfo -> ok status=blank erasable=1"}},

      // ---- a disc that holds data holds an ISO 9660 session
      {"AnAppendableCdRHoldsASession",
       "CD-R",
       {"status=appendable"},
       {"read 16 1"},
       {"read 16 1 -> ok volume_descriptor=1 id=DESCRIBED"}},
      {"AClosedDvdPlusRHoldsASession",
       "DVD+R",
       {"status=closed"},
       {"read 16 1"},
       {"read 16 1 -> ok volume_descriptor=1 id=DESCRIBED"}},
      {"AUsedBdReHoldsAFileSystem",
       "BD-RE",
       {"status=appendable"},
       {"read 16 1"},
       {"read 16 1 -> ok volume_descriptor=1 id=DESCRIBED"}},

      // ---- the profiles libburn does not write, as drives report them
      {"ADvdMinusRDualLayerInLayerJumpRecording",
       "DVD-R-DL-LJ",
       {},
       {"profile", "discinfo", "select05 type=0"},
       {"profile -> ok current=16 features=0000,0001,0003,0033",
        "discinfo -> ok status=blank erasable=0 sessions=1", "select05 type=0 -> 5/26/00"}},
      {"ADvdPlusRwDualLayer",
       "DVD+RW-DL",
       {},
       {"profile", "discinfo", "capacities"},
       {"profile -> ok current=2A features=0000,0001,0003,0023,003A",
        "discinfo -> ok status=blank erasable=1", "capacities -> ok current=4173824/1 26:4173824:0"}},
      {"ABdRInRandomRecordingMode",
       "BD-R-RRM",
       {},
       {"profile", "discinfo", "capacities", "blank 1"},
       {"profile -> ok current=42 features=0000,0001,0003,0020,0040,0041",
        "discinfo -> ok status=others erasable=0", "capacities -> ok current=11826176/2",
        "blank 1 -> 5/30/00"}},

      // ---- a disc loaded becomes ready after a while, then the drive tells of the change, once
      {"ALoadedDiscBecomesReadyThenTellsOfTheChange",
       "DVD+R",
       {"tray=open", "ready_ms=500"},
       {"tur", "load", "tur", "discinfo", "profile", "sleep 600", "tur", "tur"},
       {"tur -> 2/3A/02", "load -> ok", "tur -> 2/04/01", "discinfo -> 2/04/01", "profile -> ok current=1B",
        "tur -> 6/28/00", "tur -> ok"}},
      {"ANewDiscIsToldOfOnce",
       "CD-RW",
       {},
       {"profile", "sense", "tur", "discinfo"},
       {"profile -> ok current=0A", "sense -> ok 6/28/00", "tur -> ok", "discinfo -> ok status=blank"},
       true},

      // ---- several tracks in a session: each is one of its own, found by number, block and session
      {"TwoTracksInADvdPlusRSession",
       "DVD+R",
       {},
       {"write 0 32", "close 1 1", "write 32 16", "close 1 2", "close 2", "write 48 16", "close 1 3",
        "close 2", "discinfo", "toc 0", "toc 1", "trackinfo lba 40", "trackinfo session 2",
        "trackinfo track 255"},
       {"discinfo -> ok status=appendable erasable=0 sessions=3 first_track=4 last_track=4 "
        "last_session=empty",
        "toc 0 -> ok first=1 last=3 track1@0 track2@32 track3@48 leadout@64",
        "toc 1 -> ok first=1 last=2 session_track3@48",
        "trackinfo lba 40 -> ok track=2 session=1 start=32 size=16",
        "trackinfo session 2 -> ok track=3 session=2 start=48 size=16",
        "trackinfo track 255 -> ok track=4 session=3 start=64"}},
      // A CD's sessions lie apart: the first session's lead-out, the next one's lead-in and the pregap.
      {"SessionsOfACdLieApart",
       "CD-R",
       {},
       {kCdTao, "write 0 300", "close 1 255", "close 2", "write 11700 300", "close 1 255", "close 2",
        "discinfo", "toc 0", "toc 1", "trackinfo lba 5000", "trackinfo session 2", "read 11700 1"},
       {"discinfo -> ok status=appendable erasable=0 sessions=3 first_track=3 last_track=3 "
        "last_session=empty",
        "toc 0 -> ok first=1 last=2 track1@0 track2@11700 leadout@12000",
        "toc 1 -> ok first=1 last=2 session_track2@11700", "trackinfo lba 5000 -> 5/21/00",
        "trackinfo session 2 -> ok track=2 session=2 start=11700 size=300",
        "read 11700 1 -> ok \"scsi-send block 11700\""}},
  };
}

// Two closed sessions and a third track written, on each kind of sequential media that takes several
// sessions: how the disc, its table of contents and its tracks describe them.
std::vector<CommandsCase> SeveralSessions() {
  struct Media {
    std::string media, select;
  };
  std::vector<CommandsCase> cases;
  for (const Media& m : std::vector<Media>{{"DVD-R", kIncremental},
                                           {"DVD-RW", kIncremental},
                                           {"DVD-R-DL", kIncremental},
                                           {"DVD+R", ""},
                                           {"DVD+R-DL", ""},
                                           {"BD-R", ""}}) {
    CommandsCase c{"", m.media, {}, {}, {}};
    c.name = "SeveralSessionsOf" + m.media;
    c.name.erase(std::remove(c.name.begin(), c.name.end(), '-'), c.name.end());
    std::replace(c.name.begin(), c.name.end(), '+', 'P');
    if (!m.select.empty()) c.commands.push_back(m.select);
    for (int session = 1; session <= 3; ++session) {
      std::string lba = std::to_string(32 * (session - 1));
      c.commands.push_back("write " + lba + " 32");
      if (session < 3) c.commands.insert(c.commands.end(), {"close 1 " + std::to_string(session), "close 2"});
    }
    c.commands.insert(c.commands.end(), {"discinfo", "toc 0", "toc 0 2", "toc 1", "trackinfo session 2",
                                         "trackinfo track 3", "read 32 1"});
    c.answers = {"discinfo -> ok status=appendable erasable=" + std::string(m.media == "DVD-RW" ? "1" : "0") +
                     " sessions=3 first_track=3 last_track=3 last_session=incomplete",
                 "toc 0 -> ok first=1 last=2 track1@0 track2@32 leadout@64",
                 "toc 0 2 -> ok first=1 last=2 track2@32 leadout@64",
                 "toc 1 -> ok first=1 last=2 session_track2@32",
                 "trackinfo session 2 -> ok track=2 session=2 start=32 size=32 free=0 last=63",
                 "trackinfo track 3 -> ok track=3 session=3 start=64",
                 "read 32 1 -> ok \"scsi-send block 32\""};
    cases.push_back(c);
  }
  return cases;
}

class EmulatedDriveCommandsTest : public EmulatedDriveFixture,
                                  public ::testing::WithParamInterface<CommandsCase> {};

TEST_P(EmulatedDriveCommandsTest, Answers) {
  const CommandsCase& c = GetParam();
  std::vector<std::string> settings = c.settings;
  if (!c.justInserted) settings.push_back("attention=0");
  m_drive.Insert(c.media, settings);
  std::vector<std::string> command{SCSI_SEND};
  command.insert(command.end(), c.commands.begin(), c.commands.end());
  platform::ProcessResult result = m_drive.Run(command);
  EXPECT_EQ(0, result.exitCode) << result.err;
  std::vector<std::string> lines;
  std::istringstream in(result.out);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  EXPECT_EQ(std::vector<std::string>(), emulated::MissingInOrder(lines, c.answers))
      << "answered:\n"
      << result.out << result.err;
}

INSTANTIATE_TEST_SUITE_P(Table, EmulatedDriveCommandsTest, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<CommandsCase>& info) { return info.param.name; });
INSTANTIATE_TEST_SUITE_P(SeveralSessions, EmulatedDriveCommandsTest, ::testing::ValuesIn(SeveralSessions()),
                         [](const ::testing::TestParamInfo<CommandsCase>& info) { return info.param.name; });

}  // namespace
}  // namespace e2e
