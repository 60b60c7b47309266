// What the disc code must know of the system where the two differ: whether the disc classes say themselves
// why a call failed, the system's text for a result code, how a line reaches a console, what the image
// builder takes as a volume name, how paths are written, and how a request to stop reaches the program. On
// Linux the posix classes report, stop and name things themselves, and the forms here do nothing.
#pragma once

#include <cstdio>
#include <string>

#include "platform/wintypes.h"

namespace platform {

#ifdef _WIN32

/// The system's disc classes say nothing on standard error of a failure: the program says why.
constexpr bool kClassesReportFailures = false;
/// The system's image builder takes volume names of at most 15 characters (put_VolumeName's remarks).
constexpr int kVolumeNameCharacters = 15;
/// Paths are the system's: '\' and '/' separate, drive letters, UNC, and the "\\?\" form of long paths.
constexpr bool kWindowsPaths = true;

/// Whether root ("E:\", a typed drive) is a drive the system knows as something else than an optical drive:
/// a fixed, removable, network or RAM disk. A letter the system does not know is none of these.
bool IsOtherKindOfDrive(const std::string& root);

/// The system's own text for code (FormatMessage), on one line, without its final full stop; empty when
/// the system has none.
std::string SystemMessage(HRESULT code);

/// Writes UTF-8 text to stream (standard output or error): where the stream is a console, as UTF-16 through
/// the console, so that every letter shows whatever the console's code page; elsewhere the exact bytes.
/// What the C runtime holds for the stream is written first, so lines keep their order.
void WriteText(FILE* stream, const std::string& text);

/// Blanks, on the console stream is, the row its cursor is on and the rows above it, from the start of the
/// top one, and leaves the cursor there: the rows a console that re-wraps its lines when resized made of a
/// line the program drew.
void ClearRowsUp(FILE* stream, int rows);

/// Calls onStop on a thread of the system's own each time the user asks the program to stop: Ctrl+C or
/// Ctrl+Break (closing false), or the console closing (closing true; the process ends once onStop
/// returns). onStop returns whether it handled the request; when not, the system ends the process as it
/// would have. False, with nothing installed, when the process has no console to send such a request.
bool WatchStopRequests(bool (*onStop)(bool closing));
/// Removes what WatchStopRequests installed.
void UnwatchStopRequests();

#else

/// The posix classes say why on standard error themselves, each failure once.
constexpr bool kClassesReportFailures = true;
/// Names of any length: the image builder keeps what its file systems hold.
constexpr int kVolumeNameCharacters = 0;
constexpr bool kWindowsPaths = false;

inline bool IsOtherKindOfDrive(const std::string&) { return false; }

inline std::string SystemMessage(HRESULT) { return std::string(); }

inline void WriteText(FILE* stream, const std::string& text) {
  fwrite(text.data(), 1, text.size(), stream);
  fflush(stream);
}

/// A terminal's own sequences: the cursor up, and the screen cleared from it.
inline void ClearRowsUp(FILE* stream, int rows) {
  if (rows > 0)
    fprintf(stream, "\r\x1b[%dA\x1b[J", rows);
  else
    fprintf(stream, "\r\x1b[J");
}

/// The posix classes hold off the interrupting signals during a write or an erase and stop cleanly.
inline bool WatchStopRequests(bool (*)(bool)) { return false; }
inline void UnwatchStopRequests() {}

#endif

}  // namespace platform
