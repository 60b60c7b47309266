// Ctrl+C, Ctrl+Break and a closing console during a write or an erase, where the system hands such a request
// to the program (Windows' console): before the first sector the write does not start; during the write the
// writer is cancelled from its next progress event, the only place the system takes the cancel from; an
// erase cannot be stopped and is waited for. Each time the command then ends by its normal road: the line
// cleared, the events unsubscribed, the stream and the lock given back. On Linux the posix classes hold off
// the signals themselves, nothing is watched here, and every question below answers false.
#pragma once

#include <functional>
#include <string>

/// What the command is doing when a request comes.
enum class StopPhase { kPreparing, kWriting, kErasing };

/// Watches for stop requests from its construction to its destruction, in phase until a CStopPhase says
/// otherwise: one per write (preparing) or erase command (erasing from its start, as it cannot be stopped).
class CStopWatch {
 public:
  explicit CStopWatch(StopPhase phase);
  ~CStopWatch();
  CStopWatch(const CStopWatch&) = delete;
  CStopWatch& operator=(const CStopWatch&) = delete;

  /// Whether requests are being watched. Any thread may ask, as may every question here.
  static bool Active();
  /// Whether a stop was asked for since the watch began.
  static bool Requested();
  /// For the write's progress sink: true once, at the first event after a stop was asked for while the
  /// write runs; the sink then cancels the write.
  static bool TakeCancel();
};

/// One phase of the command, from construction to destruction; the command is preparing again after it.
class CStopPhase {
 public:
  /// say prints a reason line where a progress line may be drawn; null prints it as it is.
  CStopPhase(StopPhase phase, std::function<void(const std::string&)> say);
  ~CStopPhase();
  CStopPhase(const CStopPhase&) = delete;
  CStopPhase& operator=(const CStopPhase&) = delete;

  /// Whether a stop was asked for during this phase, or before it.
  bool Stopped() const;
};
