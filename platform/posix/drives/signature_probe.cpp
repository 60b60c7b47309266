// Probing and wiping with libblkid's low-level prober, which goes through every file system and partition
// table it knows, one signature per step.
#include "platform/posix/drives/signature_probe.h"

#include <blkid/blkid.h>
#include <errno.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

namespace platform {
namespace posix {

namespace {

// A prober over fd that reports every signature with the place of its magic, damaged ones included: a
// file system with a bad checksum still holds someone's data.
blkid_probe NewProbe(int fd) {
  blkid_probe probe = blkid_new_probe();
  if (probe == nullptr) return nullptr;
  if (blkid_probe_set_device(probe, fd, 0, 0) != 0) {
    blkid_free_probe(probe);
    return nullptr;
  }
  blkid_probe_enable_superblocks(probe, 1);
  blkid_probe_set_superblocks_flags(probe, BLKID_SUBLKS_TYPE | BLKID_SUBLKS_MAGIC | BLKID_SUBLKS_BADCSUM);
  blkid_probe_enable_partitions(probe, 1);
  blkid_probe_set_partitions_flags(probe, BLKID_PARTS_MAGIC | BLKID_PARTS_FORCE_GPT);
  return probe;
}

// The name of the signature the prober stands on.
std::string SignatureName(blkid_probe probe) {
  const char* name = nullptr;
  if (blkid_probe_lookup_value(probe, "TYPE", &name, nullptr) == 0 && name != nullptr) return name;
  if (blkid_probe_lookup_value(probe, "PTTYPE", &name, nullptr) == 0 && name != nullptr) return name;
  return "an unnamed signature";
}

}  // namespace

std::string FindSignatures(int fd) {
  blkid_probe probe = NewProbe(fd);
  if (probe == nullptr) return std::string();
  std::vector<std::string> names;
  while (blkid_do_probe(probe) == 0) {
    std::string name = SignatureName(probe);
    if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
  }
  blkid_free_probe(probe);
  std::string found;
  for (const std::string& name : names) found += (found.empty() ? "" : ", ") + name;
  return found;
}

std::string FindSignaturesInHead(const char* head, size_t size, int64_t mediumBytes) {
  // libblkid probes descriptors: the head goes into a memory file of the medium's size, its rest a hole,
  // so that probers that check a size against the device's see the real one.
  int fd = memfd_create("morvadyn-head", MFD_CLOEXEC);
  if (fd < 0) return std::string();
  std::string found;
  size_t written = 0;
  while (written < size) {
    ssize_t done = write(fd, head + written, size - written);
    if (done <= 0) break;
    written += static_cast<size_t>(done);
  }
  if (written == size && ftruncate(fd, std::max<int64_t>(mediumBytes, static_cast<int64_t>(size))) == 0)
    found = FindSignatures(fd);
  close(fd);
  return found;
}

bool WipeSignatures(int fd, std::string* problem) {
  blkid_probe probe = NewProbe(fd);
  if (probe == nullptr) {
    *problem = "libblkid cannot probe the target";
    return false;
  }
  bool wiped = true;
  // Each wipe steps the prober back, so the same prober looks again at what the magic hid.
  while (wiped && blkid_do_probe(probe) == 0) {
    if (blkid_do_wipe(probe, 0) != 0) {
      *problem = "could not erase the " + SignatureName(probe) + " signature: " + strerror(errno);
      wiped = false;
    }
  }
  blkid_free_probe(probe);
  return wiped;
}

}  // namespace posix
}  // namespace platform
