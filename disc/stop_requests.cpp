// The state of a stop request, shared between the command's thread and the thread the system calls the
// request handler on.
#include "disc/stop_requests.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "disc/failure_reasons.h"
#include "platform/system.h"

namespace {

struct StopState {
  std::mutex lock;
  std::condition_variable changed;
  bool watching = false;
  StopPhase phase = StopPhase::kPreparing;
  std::function<void(const std::string&)> say;
  int requests = 0;      // since the watch began
  bool inPhase = false;  // a request came during the phase, or before it
  bool cancelWanted = false;
  bool cancelSent = false;
  bool ended = false;  // the write or erase is over: the command only tidies up now
};

StopState& State() {
  static StopState state;
  return state;
}

// A closing console ends the process once the handler returns; the command is given this long to end by
// its own road first (the system allows a handler about five seconds).
constexpr std::chrono::milliseconds kClosingWait(4000);

bool OnStop(bool closing) {
  StopState& state = State();
  std::unique_lock<std::mutex> hold(state.lock);
  ++state.requests;
  state.inPhase = true;
  std::string text;
  if (!state.ended) {
    switch (state.phase) {
      case StopPhase::kPreparing:
        // Nothing is written yet: a second request ends the program at once, leaving the disc as it is.
        if (state.requests > 1 && !closing) return false;
        if (state.requests == 1) text = "stopping: the disc will not be written (Ctrl+C again ends at once)";
        break;
      case StopPhase::kWriting:
        if (state.cancelWanted) break;
        state.cancelWanted = true;
        text =
            "stopping: the write is cancelled at the writer's next step (a CD may take up to three "
            "minutes more)";
        break;
      case StopPhase::kErasing:
        text = "an erase cannot be stopped: waiting for it to end";
        break;
    }
  }
  // Said while the phase holds: its line, and what say draws on, cannot go away meanwhile.
  if (!text.empty()) {
    if (state.say)
      state.say(text);
    else
      PrintReason(text);
  }
  if (closing) state.changed.wait_for(hold, kClosingWait, [&state] { return !state.watching; });
  return true;
}

}  // namespace

CStopWatch::CStopWatch(StopPhase phase) {
  StopState& state = State();
  std::lock_guard<std::mutex> hold(state.lock);
  state.phase = phase;
  state.say = nullptr;
  state.requests = 0;
  state.inPhase = false;
  state.cancelWanted = false;
  state.cancelSent = false;
  state.ended = false;
  state.watching = platform::WatchStopRequests(OnStop);
}

CStopWatch::~CStopWatch() {
  StopState& state = State();
  bool watched;
  {
    std::lock_guard<std::mutex> hold(state.lock);
    watched = state.watching;
    state.watching = false;
  }
  if (watched) platform::UnwatchStopRequests();
  state.changed.notify_all();
}

bool CStopWatch::Active() {
  std::lock_guard<std::mutex> hold(State().lock);
  return State().watching;
}

bool CStopWatch::Requested() {
  std::lock_guard<std::mutex> hold(State().lock);
  return State().watching && State().requests > 0;
}

bool CStopWatch::TakeCancel() {
  StopState& state = State();
  std::lock_guard<std::mutex> hold(state.lock);
  if (!state.watching || state.phase != StopPhase::kWriting || !state.cancelWanted || state.cancelSent)
    return false;
  state.cancelSent = true;
  return true;
}

CStopPhase::CStopPhase(StopPhase phase, std::function<void(const std::string&)> say) {
  StopState& state = State();
  std::lock_guard<std::mutex> hold(state.lock);
  state.phase = phase;
  state.say = std::move(say);
  // A request that came just before is this phase's too: a write it meets is cancelled at once.
  state.inPhase = state.requests > 0;
  state.cancelWanted = state.inPhase && phase == StopPhase::kWriting;
}

CStopPhase::~CStopPhase() {
  StopState& state = State();
  std::lock_guard<std::mutex> hold(state.lock);
  state.ended = state.phase != StopPhase::kPreparing;
  state.phase = StopPhase::kPreparing;
  state.say = nullptr;
}

bool CStopPhase::Stopped() const {
  std::lock_guard<std::mutex> hold(State().lock);
  return State().watching && State().inPhase;
}
