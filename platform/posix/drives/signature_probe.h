// What a target already holds, as libblkid sees it: the file systems, partition tables and other
// signatures it knows, wherever they keep them; and their removal for an erase.
#pragma once

#include <cstdint>
#include <string>

namespace platform {
namespace posix {

/// The signatures libblkid finds on the file or block device open as fd ("btrfs", "gpt, vfat"), in the
/// order found; empty when it finds none.
std::string FindSignatures(int fd);

/// The same for the first size bytes of a medium of mediumBytes (at least size), read through its drive:
/// what lies past them counts as zeros, so only signatures within them are found.
std::string FindSignaturesInHead(const char* head, size_t size, int64_t mediumBytes);

/// Erases every signature libblkid finds on fd (open for reading and writing), as wipefs does: the bytes of
/// each magic become zeros, and what it left readable is probed again. False, with the reason in
/// *problem, when one could not be erased.
bool WipeSignatures(int fd, std::string* problem);

}  // namespace posix
}  // namespace platform
