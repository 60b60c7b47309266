// The write's checksums and their comparison with the media. xxHash keeps up with any disk, so checksums
// taken in the writer's path cost nothing a user can see.
#include "platform/posix/writing/write_verification.h"

#include <stdlib.h>
#include <xxhash.h>

#include <algorithm>
#include <future>

#include "platform/posix/process/messages.h"

namespace platform {
namespace posix {

namespace {

const int64_t kSectorBytes = 2048;
const int64_t kBlockBytes = kVerifyBlockSectors * kSectorBytes;

// A quick check reads the end of the session too (8 MiB): a write cut short or a drive that stopped early
// shows there.
const int64_t kQuickTailBlocks = 16;

// Blocks read in one go while the group before is checked (2 MiB).
const size_t kGroupBlocks = 4;

XXH3_state_t* StateOf(void* state) { return static_cast<XXH3_state_t*>(state); }

}  // namespace

WriteChecksums::WriteChecksums() : m_pState(XXH3_createState()), m_bytes(0) {
  if (m_pState != nullptr) XXH3_64bits_reset(StateOf(m_pState));
}

WriteChecksums::~WriteChecksums() {
  if (m_pState != nullptr) XXH3_freeState(StateOf(m_pState));
}

void WriteChecksums::Add(const unsigned char* data, size_t size) {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (m_pState == nullptr) return;
  while (size > 0) {
    int64_t inBlock = m_bytes % kBlockBytes;
    size_t part = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(size), kBlockBytes - inBlock));
    XXH3_64bits_update(StateOf(m_pState), data, part);
    m_bytes += static_cast<int64_t>(part);
    data += part;
    size -= part;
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
  return m_pState != nullptr ? XXH3_64bits_digest(StateOf(m_pState)) : 0;
}

int64_t WriteChecksums::BlockCount() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return (m_bytes + kBlockBytes - 1) / kBlockBytes;
}

std::vector<int64_t> BlocksToVerify(int64_t blockCount, IMAPI_BURN_VERIFICATION_LEVEL level,
                                    int64_t headSectors) {
  std::vector<int64_t> blocks;
  if (level == IMAPI_BURN_VERIFICATION_NONE) return blocks;
  int64_t headBlocks = (headSectors + kVerifyBlockSectors - 1) / kVerifyBlockSectors;
  for (int64_t block = 0; block < blockCount; ++block)
    if (level == IMAPI_BURN_VERIFICATION_FULL || block < headBlocks || block >= blockCount - kQuickTailBlocks)
      blocks.push_back(block);
  return blocks;
}

std::string VerifyWrite(const WriteChecksums& sums, IMAPI_BURN_VERIFICATION_LEVEL level, int64_t headSectors,
                        const SessionReader& read, const VerifyProgress& progress,
                        const std::function<bool()>& stop) {
  auto stopped = [&stop] { return stop && stop(); };
  int64_t sectors = sums.Bytes() / kSectorBytes;
  std::vector<int64_t> blocks = BlocksToVerify(sums.BlockCount(), level, headSectors);
  auto sectorsOf = [sectors](int64_t block) {
    return std::min(kVerifyBlockSectors, sectors - block * kVerifyBlockSectors);
  };
  int64_t total = 0;
  for (int64_t block : blocks) total += sectorsOf(block);
  auto range = [&](int64_t block) {
    int64_t first = block * kVerifyBlockSectors;
    return "sectors " + std::to_string(first) + " to " + std::to_string(first + sectorsOf(block) - 1);
  };
  // The blocks go in groups; a thread reads the next group while this one's are checksummed, so reading
  // and hashing share the time instead of adding up.
  size_t groups = (blocks.size() + kGroupBlocks - 1) / kGroupBlocks;
  std::vector<unsigned char> buffers[2] = {std::vector<unsigned char>(kGroupBlocks * kBlockBytes),
                                           std::vector<unsigned char>(kGroupBlocks * kBlockBytes)};
  // Reads group g into its buffer; the index in blocks of the first block that did not read, or -1.
  auto readGroup = [&](size_t group) {
    unsigned char* out = buffers[group % 2].data();
    for (size_t i = group * kGroupBlocks; i < std::min(blocks.size(), (group + 1) * kGroupBlocks); ++i) {
      if (stopped()) break;
      if (!read(blocks[i] * kVerifyBlockSectors, sectorsOf(blocks[i]), out)) return static_cast<int64_t>(i);
      out += kBlockBytes;
    }
    return int64_t{-1};
  };
  std::future<int64_t> next;
  if (groups > 0) next = std::async(std::launch::async, readGroup, 0);
  int64_t checked = 0;
  for (size_t group = 0; group < groups; ++group) {
    int64_t unread = next.get();
    if (stopped()) return "the read-back was stopped before its end";
    if (unread >= 0)
      return "the written disc could not be read back (" + range(blocks[unread]) + " of the session)";
    if (group + 1 < groups) next = std::async(std::launch::async, readGroup, group + 1);
    const unsigned char* in = buffers[group % 2].data();
    for (size_t i = group * kGroupBlocks; i < std::min(blocks.size(), (group + 1) * kGroupBlocks); ++i) {
      int64_t count = sectorsOf(blocks[i]);
      if (XXH3_64bits(in, static_cast<size_t>(count * kSectorBytes)) != sums.Block(blocks[i]))
        return "the written disc differs from the data sent to it (" + range(blocks[i]) + " of the session)";
      in += kBlockBytes;
      checked += count;
    }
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
