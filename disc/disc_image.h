// What makes a file a disc image to burn as it is: its size, and the ISO 9660 or UDF volume it holds, read
// through the stream over it.
#pragma once

#include <string>

#include "platform/com.h"

/// Whether the stream holds a disc image for a blank disc: a size that is a multiple of 2048 bytes, larger
/// than 32 KiB, with an ISO 9660 primary volume descriptor at 32 KiB whose volume fits in the stream and
/// whose root folder lies in it, or else a UDF volume (an anchor at sector 256) whose partition fits in it.
/// Whatever lies in front of the volume (an isohybrid image's partition table) does not matter. True with the
/// volume's name (UTF-8, as the image holds it; "" when it has none); false with why not, as words that
/// follow "is no disc image: ". Reads through Stat, Seek and Read and leaves the stream's position anywhere.
bool CheckDiscImage(IStream* stream, std::string* volumeName, std::string* problem);
