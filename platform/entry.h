// The program's wide-character entry point, called by the platform's process entry (wmain on Windows, main
// on Linux).
#pragma once

#include "platform/wintypes.h"

/// argv[0] is the program path; the result is the process exit status.
int ProgramMain(int argc, WCHAR* argv[]);
