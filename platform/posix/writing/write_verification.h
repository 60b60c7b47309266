// Verification of a write: checksums of the image's bytes taken as they are sent, and the comparison of
// what the media gives back with them, over every sector or the ones a quick check reads.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/imapi2.h"

namespace platform {
namespace posix {

/// Sectors per checksummed block (512 KiB).
constexpr int64_t kVerifyBlockSectors = 256;

/// Checksums (xxHash) of a stream of bytes, one per block of kVerifyBlockSectors sectors; the last block may
/// be shorter. Add may run on another thread than the readers of the sums.
class WriteChecksums {
 public:
  WriteChecksums();
  ~WriteChecksums();
  WriteChecksums(const WriteChecksums&) = delete;
  WriteChecksums& operator=(const WriteChecksums&) = delete;

  /// The next size bytes of the stream.
  void Add(const unsigned char* data, size_t size);
  /// The bytes added so far.
  int64_t Bytes() const;
  /// The checksum of block index (the last one over the bytes it holds so far).
  uint64_t Block(int64_t index) const;
  /// Number of blocks, the partial last one included.
  int64_t BlockCount() const;

 private:
  mutable std::mutex m_mutex;
  void* m_pState;  // the running XXH3 state of the current block
  std::vector<uint64_t> m_blocks;
  int64_t m_bytes;
};

/// Reads count sectors of the written session, from sector (counted from the session's start), into out;
/// false when they cannot be read whole.
using SessionReader = std::function<bool(int64_t sector, int64_t count, unsigned char* out)>;

/// Told after each block the sectors checked so far and the number the check reads in all.
using VerifyProgress = std::function<void(int64_t checked, int64_t total)>;

/// The blocks a check of the given level reads: every one (full), or those holding the first headSectors
/// sectors (volume descriptors and directory trees) and the last few (quick); none for NONE.
std::vector<int64_t> BlocksToVerify(int64_t blockCount, IMAPI_BURN_VERIFICATION_LEVEL level,
                                    int64_t headSectors);

/// Compares the session as read with the checksums of the bytes sent: "" when every block checked matches,
/// else the reason (a read error, or the first sector range that differs). stop, when given, is asked
/// before each block is read: once it says so, the check ends, not passed.
std::string VerifyWrite(const WriteChecksums& sums, IMAPI_BURN_VERIFICATION_LEVEL level, int64_t headSectors,
                        const SessionReader& read, const VerifyProgress& progress = nullptr,
                        const std::function<bool()>& stop = nullptr);

/// The level the platform setting MORVADYN_VERIFY (full, quick or none) chooses; false when it is unset.
/// A value it does not know is reported (once per value) and ignored.
bool VerifySetting(IMAPI_BURN_VERIFICATION_LEVEL* level);

}  // namespace posix
}  // namespace platform
