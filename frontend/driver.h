// The driver: banner, COM start-up, the command table and the usage text.
#pragma once

#include "support/string_list.h"

/// One row of the command table: the option that selects the command, the handler that runs it, and how
/// many arguments after the option it reads.
struct CommandRow {
  const char* option;
  int (*handler)(const CStringList& args);
  int arguments;
};

/// The first row of the table, in its fixed order /write, /close, /erase, /eject, whose option is present
/// in args; null when none is.
const CommandRow* SelectCommand(const CStringList& args);

/// Names on standard error each argument that looks like an option but is none, and a second /vol (all
/// ignored). Then runs the selected command's handler and returns its result; prints the usage text and
/// returns 1 when no command option is present, and then, when --help, -h or --version is present, the
/// program's name, version and where its manual is as one line on standard error.
int RunCommandLine(const CStringList& args);
