// The write's checksums and their comparison with the media. xxHash keeps up with any disk, so checksums
// taken in the writer's path cost nothing a user can see.
#include "platform/posix/write_verification.h"

#include <stdlib.h>
#include <xxhash.h>

#include <algorithm>

#include "platform/posix/messages.h"

namespace platform {
namespace posix {

namespace {

// The media's sector size: checksum blocks, sector counts and read-back offsets are all measured
// in 2048-byte sectors.
const int64_t kSectorBytes = 2048;
const int64_t kBlockBytes = kVerifyBlockSectors * kSectorBytes;

// A quick check reads the end of the session too (8 MiB): a write cut short or a drive that stopped early
// shows there.
const int64_t kQuickTailBlocks = 16;

// m_pState is kept as void*; this gives it back its xxHash type for each call.
XXH3_state_t* StateOf(void* state) { return static_cast<XXH3_state_t*>(state); }

}  // namespace

WriteChecksums::WriteChecksums() : m_pState(XXH3_createState()), m_bytes(0) {
  // A new state must be reset before its first update; when creation failed, Add records nothing.
  if (m_pState != nullptr) XXH3_64bits_reset(StateOf(m_pState));
}

WriteChecksums::~WriteChecksums() {
  if (m_pState != nullptr) XXH3_freeState(StateOf(m_pState));
}

void WriteChecksums::Add(const unsigned char* data, size_t size) {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (m_pState == nullptr) return;
  while (size > 0) {
    // How far the running block has got, so that no update crosses a block boundary.
    int64_t inBlock = m_bytes % kBlockBytes;
    // Example: with 100 bytes left in the block and 300 given, 100 go now and close the block, and
    // the other 200 start the next one.
    size_t part = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(size), kBlockBytes - inBlock));
    XXH3_64bits_update(StateOf(m_pState), data, part);
    m_bytes += static_cast<int64_t>(part);
    data += part;
    size -= part;
    // A full block's digest is kept and the state starts afresh for the next block.
    if (m_bytes % kBlockBytes == 0) {
      m_blocks.push_back(XXH3_64bits_digest(StateOf(m_pState)));
      XXH3_64bits_reset(StateOf(m_pState));
    }
  }
}

int64_t WriteChecksums::Bytes() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_bytes;
}

uint64_t WriteChecksums::Block(int64_t index) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (index < static_cast<int64_t>(m_blocks.size())) return m_blocks[static_cast<size_t>(index)];
  // An index past the full blocks names the partial last block, whose digest is taken from the
  // running state without closing it.
  return m_pState != nullptr ? XXH3_64bits_digest(StateOf(m_pState)) : 0;
}

int64_t WriteChecksums::BlockCount() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  // Rounds up, so a partial last block counts: one and a half blocks of bytes give 2.
  return (m_bytes + kBlockBytes - 1) / kBlockBytes;
}

std::vector<int64_t> BlocksToVerify(int64_t blockCount, IMAPI_BURN_VERIFICATION_LEVEL level,
                                    int64_t headSectors) {
  std::vector<int64_t> blocks;
  if (level == IMAPI_BURN_VERIFICATION_NONE) return blocks;
  // Rounds up, so a block holding any head sector is checked.
  int64_t headBlocks = (headSectors + kVerifyBlockSectors - 1) / kVerifyBlockSectors;
  // Example, quick level: 100 blocks with 2 head blocks give 0, 1 and 84 to 99; with 10 blocks
  // every block is checked, since 10 - 16 is below 0.
  for (int64_t block = 0; block < blockCount; ++block)
    if (level == IMAPI_BURN_VERIFICATION_FULL || block < headBlocks || block >= blockCount - kQuickTailBlocks)
      blocks.push_back(block);
  return blocks;
}

std::string VerifyWrite(const WriteChecksums& sums, IMAPI_BURN_VERIFICATION_LEVEL level, int64_t headSectors,
                        const SessionReader& read, const VerifyProgress& progress) {
  int64_t bytes = sums.Bytes();
  std::vector<int64_t> blocks = BlocksToVerify(sums.BlockCount(), level, headSectors);
  int64_t total = 0;
  // The sectors to be read in all, the short last block counted short, so that progress ends at
  // total.
  for (int64_t block : blocks)
    total += std::min(kVerifyBlockSectors, bytes / kSectorBytes - block * kVerifyBlockSectors);
  std::vector<unsigned char> buffer(static_cast<size_t>(kBlockBytes));
  int64_t checked = 0;
  for (int64_t block : blocks) {
    int64_t first = block * kVerifyBlockSectors;
    // Only the last block can be shorter than kVerifyBlockSectors.
    int64_t count = std::min(kVerifyBlockSectors, bytes / kSectorBytes - first);
    std::string range = "sectors " + std::to_string(first) + " to " + std::to_string(first + count - 1);
    if (!read(first, count, buffer.data()))
      return "the written disc could not be read back (" + range + " of the session)";
    // The read-back block is hashed whole and compared with what Add recorded for the same block;
    // the first mismatch or failed read ends the check.
    if (XXH3_64bits(buffer.data(), static_cast<size_t>(count * kSectorBytes)) != sums.Block(block))
      return "the written disc differs from the data sent to it (" + range + " of the session)";
    checked += count;
    if (progress) progress(checked, total);
  }
  return std::string();
}

bool VerifySetting(IMAPI_BURN_VERIFICATION_LEVEL* level) {
  const char* value = getenv("MORVADYN_VERIFY");
  if (value == nullptr || *value == '\0') return false;
  std::string text = value;
  if (text == "full") {
    *level = IMAPI_BURN_VERIFICATION_FULL;
  } else if (text == "quick") {
    *level = IMAPI_BURN_VERIFICATION_QUICK;
  } else if (text == "none") {
    *level = IMAPI_BURN_VERIFICATION_NONE;
  } else {
    // Keeps the last bad value, so each new one is reported once rather than on every call.
    static std::string reported;
    if (reported != text)
      ReportProblem("MORVADYN_VERIFY=" + text + " is not full, quick or none: it is ignored");
    reported = text;
    return false;
  }
  return true;
}

}  // namespace posix
}  // namespace platform
