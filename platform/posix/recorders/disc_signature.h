// What marks a file as a disc image: the volume descriptors that readers look for first.
#pragma once

namespace platform {
namespace posix {

/// Whether the file open as fd holds a disc image: ISO 9660's "CD001" in the volume descriptor at 32 KiB,
/// or UDF's anchor at sector 256 (a descriptor tag with identifier 2, a valid checksum and its own sector as
/// its location).
bool HoldsDiscImage(int fd);

}  // namespace posix
}  // namespace platform
