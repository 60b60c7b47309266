// The progress of a write or an erase on a console: a sink for the platform's events, subscribed only
// while standard error is a console (a terminal on Linux), drawing one line there.
#pragma once

#include <memory>

#include "disc/progress_line.h"
#include "platform/imapi2.h"

class CProgressGate;

/// Which events a display listens to.
enum class ProgressKind { kWrite, kErase };

/// Subscribes to the progress events of source (a data writer for kWrite, an eraser for kErase) when
/// standard error is a console (a terminal on Linux), and draws them on it. A write's events are also
/// subscribed to while stop requests are watched (CStopWatch), whose cancel they carry. A source without the
/// events, or a subscription the platform refuses, shows nothing and prints nothing. Standard output is never
/// written. The events may arrive on the platform's own threads, before and even after Stop: from Stop
/// on, none of them draws.
class CProgressDisplay {
 public:
  CProgressDisplay(IUnknown* source, ProgressKind kind);
  /// Stop.
  ~CProgressDisplay();
  CProgressDisplay(const CProgressDisplay&) = delete;
  CProgressDisplay& operator=(const CProgressDisplay&) = delete;

  /// Stops the drawing, unsubscribes and clears the line, so the next standard-output line starts on a
  /// clean one.
  void Stop();
  /// Prints a reason line (PrintReason) where the line is drawn, clearing it first; the next event draws it
  /// again. Any thread may call it until Stop.
  void Interject(const std::string& text);
  /// Whether the events are being listened to.
  bool Subscribed() const { return m_pPoint != nullptr; }

 private:
  CProgressLine m_line;
  std::shared_ptr<CProgressGate> m_gate;  // shared with the sink, which may outlive the display
  IConnectionPoint* m_pPoint;
  DWORD m_nCookie;
};
