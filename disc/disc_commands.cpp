// Placeholder handlers until the disc code lands: each reports the platform as missing.
#include "disc/commands.h"

int RunWriteCommand(const CStringList&) { return 1; }
int RunCloseCommand(const CStringList&) { return 1; }
int RunEraseCommand(const CStringList&) { return 1; }
int RunEjectCommand(const CStringList&) { return 1; }
