// The program's wide-character entry point, called by the platform's start-up code.
#pragma once

#include "platform/wintypes.h"

/// argv[0] is the program path; the result is the process exit status.
int wmain(int argc, WCHAR* argv[]);
