// How standard output is set up on Windows before the program prints its first line.
#pragma once

namespace platform {

/// Binary mode, so that every line ends in exactly "\r\n" (text mode would write "\r\r\n"), and no buffer,
/// so that each line reaches a pipe or a file as it is printed: the C runtime here treats line buffering as
/// full buffering, which would hold every line of a write back until the program ends. The program prints a
/// few dozen lines at most, so writing them straight through costs nothing that shows.
void PrepareStandardOutput();

}  // namespace platform
