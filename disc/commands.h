// The four command handlers the driver's table runs; each prints its own lines and returns the exit code.
#pragma once

#include "support/string_list.h"

int RunWriteCommand(const CStringList& args);
int RunCloseCommand(const CStringList& args);
int RunEraseCommand(const CStringList& args);
int RunEjectCommand(const CStringList& args);
