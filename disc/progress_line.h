// The progress line on standard error: its text for a write's or an erase's state, and its drawing in
// place on a terminal.
#pragma once

#include <string>
#include <vector>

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

/// A progress line's text in the forms a terminal may show, widest first: the line shows the first that fits.
/// A narrow terminal gets a compact form, the percentage and the time left first ("27%  2:41 left").
using CProgressText = std::vector<std::string>;

/// "Writing: 1.21 of 4.38 GiB (27%)  2:41 left  21.9 MiB/s" (sizes in MiB below 1 GiB; the time left once
/// known, the speed once a second has passed), then without the speed, then "Writing: 27%  2:41 left
/// 21.9 MiB/s", "Writing: 27%  2:41 left", "27%  2:41 left", "27% 2:41" and "27%"; "Verifying: 27%  0:41
/// left" and its compact forms; or a word on the other actions. Empty for COMPLETED: the last line stays
/// as it is.
CProgressText WriteProgressText(const CWriteState& state);

/// "Erasing: 23%  0:40 left" from the seconds elapsed and the estimated total, and its compact forms;
/// "Erasing: 0:12" while no estimate is known.
CProgressText EraseProgressText(LONG elapsedSeconds, LONG estimatedTotalSeconds);

/// One line on standard error, rewritten in place. Standard output is flushed before each drawing, so
/// its lines never land inside the progress line. The line is kept narrower than the terminal (the
/// platform's console width), so that it never wraps: it is the first form of its text that fits, and the
/// last one cut short when none does. On a terminal made narrower than the line last drawn, which the
/// terminal may have wrapped onto more rows, those rows are blanked first.
class CProgressLine {
 public:
  CProgressLine() : m_nShown(0), m_nColumns(0) {}
  /// Draws text over the line shown (an empty text changes nothing); the same text again is drawn again
  /// only when the terminal's width has changed.
  void Show(const CProgressText& text);
  /// Blanks the line and leaves the cursor at its start; nothing when no line is shown.
  void Clear();

 private:
  /// Whether a terminal now of columns, narrower than when the line was drawn, may have wrapped it.
  bool Rewrapped(size_t columns) const;

  CProgressText m_last;  // the text last shown, before fitting
  size_t m_nShown;       // characters of the line now on the terminal
  size_t m_nColumns;     // the terminal's width then; 0 when not known
};
