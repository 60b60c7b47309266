// Start-up of libburn and libisofs (once per process, on first use) and their message queues.
#pragma once

#include <string>

namespace platform {
namespace posix {

/// Starts libburn once per process with its messages queued (none printed); false when it cannot start.
bool StartBurnLibrary();

/// Starts libisofs once per process with UTF-8 file names and its messages queued; false when it cannot.
bool StartIsoLibrary();

/// Empties libisofs's message queue. Returns the text of the first message of severity SORRY or worse
/// (such a message means data was lost or left out), or the empty text when there was none.
std::string TakeIsoProblem();

/// The same for libburn's queue; where libburn gives the system's error number, its text follows
/// ("write(2) returned -1: No space left on device").
std::string TakeBurnProblem();

/// Writes "morvadyn: " and the printable form of text as one line on standard error: the platform's reason
/// for a failure, which the system's own line on standard output cannot give. Standard output is the
/// system's alone and is never written here.
void ReportProblem(const std::string& text);

}  // namespace posix
}  // namespace platform
