// The progress of a write or an erase on a terminal: a sink for the platform's events, subscribed only
// while standard error is a terminal, drawing one line there.
#pragma once

#include "disc/progress_line.h"
#include "platform/imapi2.h"

/// Which events a display listens to.
enum class ProgressKind { kWrite, kErase };

/// Subscribes to the progress events of source (a data writer for kWrite, an eraser for kErase) when
/// standard error is a terminal, and draws them on it. A source without the events, or a subscription the
/// platform refuses, shows nothing and prints nothing. Standard output is never written.
class CProgressDisplay {
 public:
  CProgressDisplay(IUnknown* source, ProgressKind kind);
  /// Stop.
  ~CProgressDisplay();
  CProgressDisplay(const CProgressDisplay&) = delete;
  CProgressDisplay& operator=(const CProgressDisplay&) = delete;

  /// Unsubscribes and clears the line, so the next standard-output line starts on a clean one.
  void Stop();
  /// Whether the events are being listened to.
  bool Subscribed() const { return m_pPoint != nullptr; }

 private:
  CProgressLine m_line;
  IConnectionPoint* m_pPoint;
  DWORD m_nCookie;
};
