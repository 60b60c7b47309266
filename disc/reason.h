// The reason a command gives on standard error for what its line on standard output cannot say.
#pragma once

#include <string>

/// Writes "morvadyn: " and the printable form of text as one line on standard error, after what standard
/// output holds so far.
void PrintReason(const std::string& text);
