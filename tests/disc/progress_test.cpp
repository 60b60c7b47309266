// Progress on a terminal: the line drawn for the platform's write and erase events, its rewriting in
// place, its clearing before the next standard-output line, and silence when standard error is no
// terminal or the platform offers no events.
#include <string>
#include <vector>

#include "platform/fake/stderr_capture.h"
#include "tests/disc/disc_fixture.h"

namespace {

const std::string kEraseOut = "-erasing the disk\r\n-erase complete\r\n";

// What a terminal receives for one line drawn and then cleared.
std::string DrawnAndCleared(const std::string& line) {
  return "\r" + line + "\r" + std::string(line.size(), ' ') + "\r";
}

fake::WriteEvent Writing(LONG start, LONG count, LONG lastWritten, LONG elapsed, LONG remaining) {
  fake::WriteEvent event;
  event.startLba = start;
  event.sectorCount = count;
  event.lastWrittenLba = lastWritten;
  event.elapsedSeconds = elapsed;
  event.remainingSeconds = remaining;
  return event;
}

fake::WriteEvent Invoked(fake::WriteEvent event) {
  event.throughInvoke = true;
  return event;
}

fake::WriteEvent Action(IMAPI_FORMAT2_DATA_WRITE_ACTION action, fake::WriteEvent event) {
  event.action = action;
  return event;
}

struct WriteLineCase {
  const char* name;
  fake::WriteEvent event;
  std::string line;
};

void PrintTo(const WriteLineCase& row, std::ostream* os) { *os << row.name; }

const WriteLineCase kWriteLines[] = {
    // A DVD a quarter written: sizes in GiB, the time left, the speed over the time elapsed.
    {"DvdQuarter", Writing(0, 2298496, 634880, 57, 161),
     "Writing: 1.21 of 4.38 GiB (27%)  2:41 left  21.8 MiB/s"},
    // The same through IDispatch::Invoke, as the system may call.
    {"ThroughInvoke", Invoked(Writing(0, 2298496, 634880, 57, 161)),
     "Writing: 1.21 of 4.38 GiB (27%)  2:41 left  21.8 MiB/s"},
    // The start: no speed before a second has passed, no time left before it is known.
    {"Start", Writing(0, 150000, 0, 0, 0), "Writing: 0.0 of 293.0 MiB (0%)"},
    // A later session starts past sector 0: the sectors count from its start.
    {"LaterSession", Writing(30000, 150000, 105000, 30, 3725),
     "Writing: 146.5 of 293.0 MiB (50%)  1:02:05 left  4.9 MiB/s"},
    // Counts out of range are held to 0% and 100%.
    {"BeyondTheEnd", Writing(0, 150000, 160000, 10, 0), "Writing: 293.0 of 293.0 MiB (100%)  29.3 MiB/s"},
    {"BeforeTheStart", Writing(1000, 150000, 500, 3, 0), "Writing: 0.0 of 293.0 MiB (0%)"},
    // Reading back: the share of the session checked.
    {"Verifying", Action(IMAPI_FORMAT2_DATA_WRITE_ACTION_VERIFYING, Writing(0, 1000, 250, 80, 41)),
     "Verifying: 25%  0:41 left"},
    // The actions without a count.
    {"Finalizing", Action(IMAPI_FORMAT2_DATA_WRITE_ACTION_FINALIZATION, Writing(0, 1000, 1000, 5, 0)),
     "Finalizing..."},
    {"Formatting", Action(IMAPI_FORMAT2_DATA_WRITE_ACTION_FORMATTING_MEDIA, Writing(0, 1000, 0, 5, 0)),
     "Formatting the disc..."},
};

class WriteLineTest : public DriveETest, public ::testing::WithParamInterface<WriteLineCase> {};

TEST_P(WriteLineTest, DrawsTheEventAndClearsItBeforeTheNextLine) {
  driveE.writeEvents = {GetParam().event};
  platform::StderrCapture terminal(true);
  CommandResult result = Run(kWriteToE);
  EXPECT_EQ(DrawnAndCleared(GetParam().line), terminal.Finish());
  EXPECT_EQ(kWrittenToE, result.out);
  EXPECT_EQ(0, result.exitCode);
}

INSTANTIATE_TEST_SUITE_P(Progress, WriteLineTest, ::testing::ValuesIn(kWriteLines),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DriveETest, LineIsRewrittenInPlaceAndCompletionLeavesIt) {
  driveE.writeEvents = {
      Writing(0, 150000, 75000, 10, 10), Writing(0, 150000, 75000, 10, 10),
      Action(IMAPI_FORMAT2_DATA_WRITE_ACTION_FINALIZATION, Writing(0, 150000, 150000, 20, 0)),
      Action(IMAPI_FORMAT2_DATA_WRITE_ACTION_COMPLETED, Writing(0, 150000, 150000, 21, 0))};
  platform::StderrCapture terminal(true);
  Run(kWriteToE);
  const std::string first = "Writing: 146.5 of 293.0 MiB (50%)  0:10 left  14.6 MiB/s";
  const std::string second = "Finalizing...";
  // A repeated state is not drawn again; a shorter line covers the longer one with spaces.
  std::string padding(first.size() - second.size(), ' ');
  EXPECT_EQ(
      "\r" + first + "\r" + second + padding + "\r" + second + "\r" + std::string(second.size(), ' ') + "\r",
      terminal.Finish());
}

struct EraseLineCase {
  const char* name;
  fake::EraseEvent event;
  std::string line;
};

void PrintTo(const EraseLineCase& row, std::ostream* os) { *os << row.name; }

const EraseLineCase kEraseLines[] = {
    // The share of the estimated time, and what is left of it.
    {"Estimated", {12, 52, false}, "Erasing: 23%  0:40 left"},
    {"ThroughInvoke", {30, 60, true}, "Erasing: 50%  0:30 left"},
    // No estimate yet, or one already passed: the time elapsed alone.
    {"NoEstimate", {12, 0, false}, "Erasing: 0:12"},
    {"PastTheEstimate", {70, 60, false}, "Erasing: 1:10"},
};

class EraseLineTest : public DriveETest, public ::testing::WithParamInterface<EraseLineCase> {};

TEST_P(EraseLineTest, DrawsTheEventAndClearsItBeforeTheNextLine) {
  driveE.mediaType = IMAPI_MEDIA_TYPE_DVDPLUSRW;
  driveE.eraseEvents = {GetParam().event};
  platform::StderrCapture terminal(true);
  CommandResult result = Run({"/erase", "E:"});
  EXPECT_EQ(DrawnAndCleared(GetParam().line), terminal.Finish());
  EXPECT_EQ(kEraseOut, result.out);
}

INSTANTIATE_TEST_SUITE_P(Progress, EraseLineTest, ::testing::ValuesIn(kEraseLines),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DriveETest, NothingIsSubscribedOrPrintedWhenStandardErrorIsNoTerminal) {
  driveE.writeEvents = {Writing(0, 150000, 75000, 10, 10)};
  platform::StderrCapture file(false);
  CommandResult result = Run(kWriteToE);
  EXPECT_EQ("", file.Finish());
  EXPECT_EQ(kWrittenToE, result.out);
  EXPECT_EQ(0u, CountCalls("IConnectionPointContainer::"));
}

TEST_F(DriveETest, RefusedSubscriptionIsSilent) {
  // A platform without the events, or one that refuses the sink: the write goes on as without progress.
  const char* kRefusals[] = {"IConnectionPointContainer::FindConnectionPoint", "IConnectionPoint::Advise"};
  for (const char* method : kRefusals) {
    SCOPED_TRACE(method);
    driveE.blank = true;
    world.Inject({method, E_NOTIMPL, 1, true});
    driveE.writeEvents = {Writing(0, 150000, 75000, 10, 10)};
    platform::StderrCapture terminal(true);
    CommandResult result = Run(kWriteToE);
    EXPECT_EQ("", terminal.Finish());
    EXPECT_EQ(kWrittenToE, result.out);
    EXPECT_EQ(0, result.exitCode);
  }
}

}  // namespace
