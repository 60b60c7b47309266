// The reason for a failure, as one line on standard error beside the system's own fatal line on standard
// output: what failed, the text of its result code, and the code.
#pragma once

#include <string>

#include "disc/reason.h"
#include "platform/wintypes.h"

/// The text of a failure code of the disc classes, lower case and without a final full stop: the program's
/// own words for the disc classes' codes, the system's message for the others, or "no text is known for
/// this code".
std::string FailureText(HRESULT code);

/// "what: text (0xC0AA0405)", the code as its unsigned 32-bit value in hexadecimal.
std::string FailureReason(const std::string& what, HRESULT code);

/// Prints FailureReason as a reason line (PrintReason) where the platform's disc classes do not say
/// themselves why they failed (the system's, on Windows); nothing where they do (Linux's posix classes have
/// said it).
void ReportFailure(const std::string& what, HRESULT code);
