// The physical media types the posix platform knows: names for the recorder setting, nominal capacities,
// and the mapping from libburn's media profiles.
#pragma once

#include <cstdint>
#include <string>

#include "platform/imapi2.h"

namespace platform {
namespace posix {

/// Capacity meaning "no limit" (a random-access disk).
constexpr int64_t kUnlimitedBlocks = -1;

/// Parses a media name of the recorder setting ("CD-R", "dvd+rw", "BD-R", "disk", or the number 1-19),
/// ignoring letter case. False when the name is unknown.
bool ParseMediaName(const std::string& name, IMAPI_MEDIA_PHYSICAL_TYPE* type);

/// The setting's name of a media type ("CD-R"); "" for a value outside 1-19.
std::string MediaName(IMAPI_MEDIA_PHYSICAL_TYPE type);

/// Every media name of the setting, in the platform's numbering, joined by ", ".
std::string KnownMediaNames();

/// A size for a message: "359847 blocks of 2 KiB (702.8 MiB)".
std::string BlocksText(int64_t blocks);

/// The number of 2048-byte blocks a blank medium of this type holds (for read-only media, the recordable
/// media of that family); kUnlimitedBlocks for a disk, 0 for a value outside 1-19.
int64_t MediaCapacityBlocks(IMAPI_MEDIA_PHYSICAL_TYPE type);

/// The physical media type of a libburn profile number (0 and unknown profiles give UNKNOWN; 0xffff, a
/// "stdio:" pseudo-drive, is a random-access disk).
IMAPI_MEDIA_PHYSICAL_TYPE MediaTypeOfProfile(int profile);

}  // namespace posix
}  // namespace platform
