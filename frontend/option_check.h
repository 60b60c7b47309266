// The arguments the program ignores that the user likely meant as options: misspelt options and a second
// /vol, each named on standard error, since ignoring them leaves a disc open or named by the date.
#pragma once

#include <string>
#include <vector>

#include "support/string_list.h"

/// The option nearest to text, when text is close enough to be one of the program's options written
/// another way ("/finalise", "--finalize", "-vol", "/volume"); empty when none is.
std::string NearestOption(const std::string& text);

/// One text per argument that no command reads and that looks like an option but is none ("/finalise is
/// not an option: ignored (did you mean /finalize?)"), and per /vol after the first ("a second /vol (B) is
/// ignored: the first one counts (A)"), in argument order. The arguments a command option reads (those at
/// its places, for the options in commands, each with its count) are not looked at; other words, paths and
/// names are not either: only "/" and letters, or "-" or "--" and a letter, look like an option.
struct CommandArguments {
  const char* option;
  int count;
};
std::vector<std::string> IgnoredOptionNotes(const CStringList& args,
                                            const std::vector<CommandArguments>& commands);
