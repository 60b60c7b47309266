// The driver: banner, COM start-up, the command table and the usage text.
#pragma once

#include "frontend/string_list.h"

/// Selects the first command of the table present in args and runs it; prints the usage text when none is.
int RunCommandLine(const CStringList& args);
