// The volume descriptors of a disc image, read where ISO 9660 and UDF put them.
#include "platform/posix/recorders/disc_signature.h"

#include <stdint.h>
#include <string.h>
#include <sys/types.h>
#include <unistd.h>

namespace platform {
namespace posix {

namespace {

const off_t kVolumeDescriptorOffset = 16 * 2048;
const off_t kUdfAnchorOffset = 256 * 2048;

}  // namespace

bool HoldsDiscImage(int fd) {
  unsigned char descriptor[6];
  if (pread(fd, descriptor, sizeof descriptor, kVolumeDescriptorOffset) == sizeof descriptor &&
      memcmp(descriptor + 1, "CD001", 5) == 0)
    return true;
  unsigned char tag[16];
  if (pread(fd, tag, sizeof tag, kUdfAnchorOffset) != sizeof tag) return false;
  unsigned sum = 0;
  for (int i = 0; i < 16; ++i)
    if (i != 4) sum += tag[i];
  uint32_t location = tag[12] | tag[13] << 8 | tag[14] << 16 | static_cast<uint32_t>(tag[15]) << 24;
  return (tag[0] | tag[1] << 8) == 2 && (sum & 0xff) == tag[4] && location == 256;
}

}  // namespace posix
}  // namespace platform
