// The progress line. It is overwritten with spaces rather than a terminal's erase sequence, which a
// Windows console does not take by default, and kept narrower than the terminal, so it never wraps; only
// the rows a narrowed terminal wrapped it onto are blanked by the platform's own means.
#include "disc/progress_line.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <initializer_list>

#include "platform/system.h"
#include "platform/wintypes.h"

namespace {

const double kMiB = 1024.0 * 1024.0;
const double kGiB = kMiB * 1024.0;

// "2:41", or "1:02:41" from an hour on.
std::string Duration(LONG seconds) {
  char text[32];
  if (seconds >= 3600)
    snprintf(text, sizeof text, "%ld:%02ld:%02ld", static_cast<long>(seconds / 3600),
             static_cast<long>(seconds / 60 % 60), static_cast<long>(seconds % 60));
  else
    snprintf(text, sizeof text, "%ld:%02ld", static_cast<long>(seconds / 60),
             static_cast<long>(seconds % 60));
  return text;
}

int Percent(int64_t done, int64_t total) {
  if (total <= 0) return 0;
  return static_cast<int>(std::max<int64_t>(0, std::min<int64_t>(100, done * 100 / total)));
}

// The parts of a progress line, each empty where it is not known; the two spaces between parts keep them
// apart at a glance.
struct CParts {
  std::string label;    // "Writing:"
  std::string amounts;  // "1.21 of 4.38 GiB (27%)"
  std::string percent;  // "27%"
  std::string seconds;  // "2:41" (left)
  std::string speed;    // "21.9 MiB/s"
};

std::string Joined(std::initializer_list<std::string> parts, const char* gap = "  ") {
  std::string line;
  for (const std::string& part : parts)
    if (!part.empty()) line += (line.empty() ? "" : gap) + part;
  return line;
}

// The forms of the parts, widest first: the amounts while they fit, the speed after the time left, and
// then the percentage and the time left alone.
CProgressText Forms(const CParts& parts) {
  std::string left = parts.seconds.empty() ? "" : parts.seconds + " left";
  std::string head = parts.amounts.empty() ? parts.percent : parts.amounts;
  CProgressText forms = {
      Joined({parts.label + " " + head, left, parts.speed}),
      Joined({parts.label + " " + head, left}),
      Joined({parts.label + " " + parts.percent, left, parts.speed}),
      Joined({parts.label + " " + parts.percent, left}),
      Joined({parts.percent, left}),
      Joined({parts.percent, parts.seconds}, " "),
      parts.percent,
  };
  CProgressText distinct;
  for (const std::string& form : forms)
    if (!form.empty() && std::find(distinct.begin(), distinct.end(), form) == distinct.end())
      distinct.push_back(form);
  return distinct;
}

CProgressText Writing(const CWriteState& state) {
  int64_t total = std::max<LONG>(0, state.sectorCount);
  int64_t done =
      std::max<int64_t>(0, std::min<int64_t>(total, int64_t{state.lastWrittenLba} - state.startLba));
  double doneBytes = static_cast<double>(done) * 2048;
  double totalBytes = static_cast<double>(total) * 2048;
  CParts parts;
  parts.label = "Writing:";
  parts.percent = std::to_string(Percent(done, total)) + "%";
  char text[128];
  if (totalBytes >= kGiB)
    snprintf(text, sizeof text, "%.2f of %.2f GiB (%s)", doneBytes / kGiB, totalBytes / kGiB,
             parts.percent.c_str());
  else
    snprintf(text, sizeof text, "%.1f of %.1f MiB (%s)", doneBytes / kMiB, totalBytes / kMiB,
             parts.percent.c_str());
  parts.amounts = text;
  if (state.remainingSeconds > 0) parts.seconds = Duration(state.remainingSeconds);
  if (state.elapsedSeconds > 0 && done > 0) {
    snprintf(text, sizeof text, "%.1f MiB/s", doneBytes / kMiB / state.elapsedSeconds);
    parts.speed = text;
  }
  return Forms(parts);
}

// "LABEL 27%  0:41 left" and its compact forms.
CProgressText PercentAndTimeLeft(const char* label, int percent, LONG secondsLeft) {
  CParts parts;
  parts.label = label;
  parts.percent = std::to_string(percent) + "%";
  if (secondsLeft > 0) parts.seconds = Duration(secondsLeft);
  return Forms(parts);
}

// The columns of the terminal standard error is on; 0 when they are not known.
size_t TerminalColumns() {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!GetConsoleScreenBufferInfo(GetStdHandle(STD_ERROR_HANDLE), &info) || info.dwSize.X <= 0) return 0;
  return static_cast<size_t>(info.dwSize.X);
}

// The columns a line may take on a terminal of columns: all but the last, since a console wraps as soon as
// its last column is written; no limit when the width is not known.
size_t UsableColumns(size_t columns) { return columns == 0 ? SIZE_MAX : std::max<size_t>(1, columns - 1); }

// text fitted to a terminal: its first form that fits, or its last cut short. Every text is ASCII.
std::string Fitted(const CProgressText& text, size_t columns) {
  size_t usable = UsableColumns(columns);
  for (const std::string& form : text)
    if (form.size() <= usable) return form;
  return text.back().substr(0, usable);
}

}  // namespace

CProgressText WriteProgressText(const CWriteState& state) {
  switch (state.action) {
    case IMAPI_FORMAT2_DATA_WRITE_ACTION_WRITING_DATA:
      return Writing(state);
    case IMAPI_FORMAT2_DATA_WRITE_ACTION_VERIFYING:
      return PercentAndTimeLeft(
          "Verifying:", Percent(int64_t{state.lastReadLba} - state.startLba, state.sectorCount),
          state.remainingSeconds);
    case IMAPI_FORMAT2_DATA_WRITE_ACTION_FORMATTING_MEDIA:
      return {"Formatting the disc...", "Formatting..."};
    case IMAPI_FORMAT2_DATA_WRITE_ACTION_FINALIZATION:
      return {"Finalizing..."};
    case IMAPI_FORMAT2_DATA_WRITE_ACTION_COMPLETED:
      return {};
    default:
      return {"Preparing..."};
  }
}

CProgressText EraseProgressText(LONG elapsedSeconds, LONG estimatedTotalSeconds) {
  if (estimatedTotalSeconds <= 0 || elapsedSeconds > estimatedTotalSeconds) {
    std::string elapsed = Duration(std::max<LONG>(0, elapsedSeconds));
    return {"Erasing: " + elapsed, elapsed};
  }
  return PercentAndTimeLeft("Erasing:", Percent(elapsedSeconds, estimatedTotalSeconds),
                            estimatedTotalSeconds - elapsedSeconds);
}

bool CProgressLine::Rewrapped(size_t columns) const {
  return m_nShown > 0 && columns != 0 && m_nColumns != 0 && columns < m_nColumns && m_nShown >= columns;
}

void CProgressLine::Show(const CProgressText& text) {
  if (text.empty()) return;
  // The width is asked each time, so a terminal made narrower or wider gets the line fitted anew.
  size_t columns = TerminalColumns();
  if (text == m_last && columns == m_nColumns) return;
  std::string line = Fitted(text, columns);
  fflush(stdout);
  // A terminal that re-wraps its lines when made narrower has put the line last drawn on the rows it takes
  // at the new width, the cursor on the last: they are all blanked, or their stale pieces would stay.
  if (Rewrapped(columns)) {
    platform::ClearRowsUp(stderr, static_cast<int>((m_nShown - 1) / columns));
    m_nShown = 0;
  }
  // Spaces cover what is left of a longer line before, within the width: beyond it they would wrap.
  size_t covered = std::min(m_nShown, UsableColumns(columns));
  std::string padding(covered > line.size() ? covered - line.size() : 0, ' ');
  fprintf(stderr, "\r%s%s", line.c_str(), padding.c_str());
  if (!padding.empty()) fprintf(stderr, "\r%s", line.c_str());
  fflush(stderr);
  m_last = text;
  m_nShown = line.size();
  m_nColumns = columns;
}

void CProgressLine::Clear() {
  if (m_nShown == 0) return;
  size_t columns = TerminalColumns();
  if (Rewrapped(columns)) {
    platform::ClearRowsUp(stderr, static_cast<int>((m_nShown - 1) / columns));
  } else {
    size_t covered = std::min(m_nShown, UsableColumns(columns));
    fprintf(stderr, "\r%s\r", std::string(covered, ' ').c_str());
  }
  fflush(stderr);
  m_last.clear();
  m_nShown = 0;
}
