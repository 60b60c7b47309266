// When a write's progress is subscribed to, and how the subscription ends: only while standard error is a
// console (the null device and other character devices are none), and an event the platform still has on
// its way when the write ends draws nothing. The tests named OnConsole need a console; the Windows suite
// runs them on a terminal, as Wine lends its console only there.
#include <string>
#include <vector>

#include "platform/fake/stderr_target.h"
#include "tests/disc/disc_fixture.h"

namespace {

fake::WriteEvent Writing(LONG lastWritten) {
  fake::WriteEvent event;
  event.sectorCount = 150000;
  event.lastWrittenLba = lastWritten;
  event.elapsedSeconds = 10;
  event.remainingSeconds = 10;
  return event;
}

TEST_F(DriveETest, NothingIsSubscribedWhenStandardErrorIsTheNullDevice) {
  driveE.writeEvents = {Writing(75000)};
  platform::StderrTarget nul(platform::StderrTarget::kNullDevice);
  CommandResult result = Run(kWriteToE);
  nul.Finish();
  EXPECT_EQ(kWrittenToE, result.out);
  EXPECT_EQ(0, result.exitCode);
  EXPECT_EQ(0u, CountCalls("IConnectionPointContainer::"));
}

class ProgressOnConsoleTest : public DriveETest {
 protected:
  // What the console shows for a write raising events, and then late ones while it unsubscribes.
  std::string Shown(const std::vector<fake::WriteEvent>& events, const std::vector<fake::WriteEvent>& late) {
    driveE.blank = true;
    driveE.writeEvents = events;
    driveE.lateWriteEvents = late;
    platform::StderrTarget console(platform::StderrTarget::kConsole);
    CommandResult result = Run(kWriteToE);
    std::string shown = console.Finish();
    EXPECT_EQ(kWrittenToE, result.out);
    EXPECT_EQ(0, result.exitCode);
    return shown;
  }
};

TEST_F(ProgressOnConsoleTest, EventsAreDrawnAndTheSubscriptionEnds) {
  std::string shown = Shown({Writing(75000)}, {});
  EXPECT_NE(std::string::npos, shown.find("Writing: ")) << shown;
  EXPECT_EQ(1u, CountCalls("IConnectionPoint::Advise"));
  EXPECT_EQ(1u, CountCalls("IConnectionPoint::Unadvise"));
}

TEST_F(ProgressOnConsoleTest, AnEventStillOnItsWayWhenTheWriteEndsDrawsNothing) {
  std::string withoutLate = Shown({Writing(75000)}, {});
  size_t updates = CountCalls("DDiscFormat2DataEvents::Update");
  fake::WriteEvent late = Writing(150000);
  fake::WriteEvent lateThroughInvoke = Writing(140000);
  lateThroughInvoke.throughInvoke = true;
  std::string withLate = Shown({Writing(75000)}, {late, lateThroughInvoke});
  // The late events reached the sink, on the writer's own thread, and the console shows the same.
  EXPECT_EQ(2 * updates + 2, CountCalls("DDiscFormat2DataEvents::Update"));
  EXPECT_EQ(withoutLate, withLate);
}

}  // namespace
