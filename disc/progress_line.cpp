// The progress line. It is overwritten with spaces rather than a terminal's erase sequence, which a
// Windows console does not take by default, and kept narrower than the terminal, so it never wraps.
#include "disc/progress_line.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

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

std::string TimeLeft(LONG seconds) { return seconds > 0 ? "  " + Duration(seconds) + " left" : ""; }

int Percent(int64_t done, int64_t total) {
  if (total <= 0) return 0;
  return static_cast<int>(std::max<int64_t>(0, std::min<int64_t>(100, done * 100 / total)));
}

std::string Writing(const CWriteState& state) {
  int64_t total = std::max<LONG>(0, state.sectorCount);
  int64_t done =
      std::max<int64_t>(0, std::min<int64_t>(total, int64_t{state.lastWrittenLba} - state.startLba));
  double doneBytes = static_cast<double>(done) * 2048;
  double totalBytes = static_cast<double>(total) * 2048;
  char text[128];
  if (totalBytes >= kGiB)
    snprintf(text, sizeof text, "Writing: %.2f of %.2f GiB (%d%%)", doneBytes / kGiB, totalBytes / kGiB,
             Percent(done, total));
  else
    snprintf(text, sizeof text, "Writing: %.1f of %.1f MiB (%d%%)", doneBytes / kMiB, totalBytes / kMiB,
             Percent(done, total));
  std::string line = std::string(text) + TimeLeft(state.remainingSeconds);
  if (state.elapsedSeconds > 0 && done > 0) {
    snprintf(text, sizeof text, "  %.1f MiB/s", doneBytes / kMiB / state.elapsedSeconds);
    line += text;
  }
  return line;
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

// text fitted to a terminal: its parts, separated by two spaces and the most important first, are left
// out from the end until it fits; a first part still too wide is cut short. Every text is ASCII.
std::string Fitted(const std::string& text, size_t columns) {
  size_t usable = UsableColumns(columns);
  std::string line = text;
  while (line.size() > usable) {
    size_t gap = line.rfind("  ");
    if (gap == std::string::npos) return line.substr(0, usable);
    line.resize(gap);
  }
  return line;
}

}  // namespace

std::string WriteProgressText(const CWriteState& state) {
  switch (state.action) {
    case IMAPI_FORMAT2_DATA_WRITE_ACTION_WRITING_DATA:
      return Writing(state);
    case IMAPI_FORMAT2_DATA_WRITE_ACTION_VERIFYING:
      return "Verifying: " +
             std::to_string(Percent(int64_t{state.lastReadLba} - state.startLba, state.sectorCount)) + "%" +
             TimeLeft(state.remainingSeconds);
    case IMAPI_FORMAT2_DATA_WRITE_ACTION_FORMATTING_MEDIA:
      return "Formatting the disc...";
    case IMAPI_FORMAT2_DATA_WRITE_ACTION_FINALIZATION:
      return "Finalizing...";
    case IMAPI_FORMAT2_DATA_WRITE_ACTION_COMPLETED:
      return std::string();
    default:
      return "Preparing...";
  }
}

std::string EraseProgressText(LONG elapsedSeconds, LONG estimatedTotalSeconds) {
  if (estimatedTotalSeconds <= 0 || elapsedSeconds > estimatedTotalSeconds)
    return "Erasing: " + Duration(std::max<LONG>(0, elapsedSeconds));
  return "Erasing: " + std::to_string(Percent(elapsedSeconds, estimatedTotalSeconds)) + "%" +
         TimeLeft(estimatedTotalSeconds - elapsedSeconds);
}

void CProgressLine::Show(const std::string& text) {
  if (text.empty()) return;
  // The width is asked each time, so a terminal made narrower or wider gets the line fitted anew.
  size_t columns = TerminalColumns();
  if (text == m_strLast && columns == m_nColumns) return;
  std::string line = Fitted(text, columns);
  fflush(stdout);
  // Spaces cover what is left of a longer line before, within the width: beyond it they would wrap.
  size_t covered = std::min(m_nShown, UsableColumns(columns));
  std::string padding(covered > line.size() ? covered - line.size() : 0, ' ');
  fprintf(stderr, "\r%s%s", line.c_str(), padding.c_str());
  if (!padding.empty()) fprintf(stderr, "\r%s", line.c_str());
  fflush(stderr);
  m_strLast = text;
  m_nShown = line.size();
  m_nColumns = columns;
}

void CProgressLine::Clear() {
  if (m_nShown == 0) return;
  size_t covered = std::min(m_nShown, UsableColumns(TerminalColumns()));
  fprintf(stderr, "\r%s\r", std::string(covered, ' ').c_str());
  fflush(stderr);
  m_strLast.clear();
  m_nShown = 0;
}
