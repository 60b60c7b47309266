// The progress line. It is overwritten with spaces rather than a terminal's erase sequence, which a
// Windows console does not take by default.
#include "disc/progress_line.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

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
    snprintf(text, sizeof text, "Writing: %.2f of %.2f GB (%d%%)", doneBytes / kGiB, totalBytes / kGiB,
             Percent(done, total));
  else
    snprintf(text, sizeof text, "Writing: %.1f of %.1f MB (%d%%)", doneBytes / kMiB, totalBytes / kMiB,
             Percent(done, total));
  std::string line = text;
  if (state.elapsedSeconds > 0 && done > 0) {
    snprintf(text, sizeof text, "  %.1f MB/s", doneBytes / kMiB / state.elapsedSeconds);
    line += text;
  }
  return line + TimeLeft(state.remainingSeconds);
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
  if (text.empty() || text == m_strLast) return;
  fflush(stdout);
  // Spaces cover what is left of a longer line before.
  std::string padding(m_nShown > text.size() ? m_nShown - text.size() : 0, ' ');
  fprintf(stderr, "\r%s%s", text.c_str(), padding.c_str());
  if (!padding.empty()) fprintf(stderr, "\r%s", text.c_str());
  fflush(stderr);
  m_strLast = text;
  m_nShown = text.size();
}

void CProgressLine::Clear() {
  if (m_nShown == 0) return;
  fprintf(stderr, "\r%s\r", std::string(m_nShown, ' ').c_str());
  fflush(stderr);
  m_strLast.clear();
  m_nShown = 0;
}
