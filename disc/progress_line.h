// The progress line on standard error: its text for a write's or an erase's state, and its drawing in
// place on a terminal.
#pragma once

#include <string>

#include "platform/imapi2.h"

/// A data writer's state, as its event arguments give it.
struct CWriteState {
  IMAPI_FORMAT2_DATA_WRITE_ACTION action;
  LONG startLba;
  LONG sectorCount;
  LONG lastReadLba;
  LONG lastWrittenLba;
  LONG elapsedSeconds;
  LONG remainingSeconds;
};

/// "Writing: 1.21 of 4.38 GB (27%)  21.9 MB/s  2:41 left" (sizes in MB below 1 GB; the speed once a
/// second has passed, the time left once known), "Verifying: 27%  0:41 left", or a word on the other
/// actions. Empty for COMPLETED: the last line stays as it is.
std::string WriteProgressText(const CWriteState& state);

/// "Erasing: 23%  0:40 left" from the seconds elapsed and the estimated total; "Erasing: 0:12" while no
/// estimate is known.
std::string EraseProgressText(LONG elapsedSeconds, LONG estimatedTotalSeconds);

/// One line on standard error, rewritten in place. Standard output is flushed before each drawing, so
/// its lines never land inside the progress line.
class CProgressLine {
 public:
  CProgressLine() : m_nShown(0) {}
  /// Draws text over the line shown (an empty text changes nothing).
  void Show(const std::string& text);
  /// Blanks the line and leaves the cursor at its start; nothing when no line is shown.
  void Clear();

 private:
  std::string m_strLast;
  size_t m_nShown;  // characters of the line now on the terminal
};
