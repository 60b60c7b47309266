// The chunked source in front of the image: the start it keeps for a write that must begin again, handed
// out once more without its checksums taken twice, and libburn's cancel held back meanwhile.
#include "platform/posix/image/chunked_source.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tests/e2e/disc_contents.h"

namespace {

using platform::posix::KeepChunkedSourceStart;
using platform::posix::NewChunkedSource;
using platform::posix::RewindChunkedSource;
using platform::posix::StopKeepingChunkedSource;
using platform::posix::WriteChecksums;

// An image of bytes in memory, counting its cancels.
struct MemoryImage {
  std::string bytes;
  size_t at = 0;
  int cancels = 0;
  int resizes = 0;
};

MemoryImage* ImageOf(burn::burn_source* source) { return static_cast<MemoryImage*>(source->data); }

burn::burn_source MakeImage(MemoryImage* image) {
  burn::burn_source source{};
  source.refcount = 1;
  source.version = 1;
  source.data = image;
  source.get_size = [](burn::burn_source* s) { return static_cast<off_t>(ImageOf(s)->bytes.size()); };
  source.set_size = [](burn::burn_source* s, off_t) {
    ++ImageOf(s)->resizes;
    return 1;
  };
  source.read_xt = [](burn::burn_source* s, unsigned char* out, int size) {
    MemoryImage* image = ImageOf(s);
    size_t part = std::min(static_cast<size_t>(size), image->bytes.size() - image->at);
    std::memcpy(out, image->bytes.data() + image->at, part);
    image->at += part;
    return static_cast<int>(part);
  };
  source.cancel = [](burn::burn_source* s) {
    ++ImageOf(s)->cancels;
    return 1;
  };
  return source;
}

// Reads count bytes the way libburn does, a sector at a time.
std::string ReadSectors(burn::burn_source* source, size_t count) {
  std::string out;
  unsigned char sector[2048];
  while (out.size() < count) {
    int got = source->read_xt(source, sector, sizeof sector);
    if (got <= 0) break;
    out.append(reinterpret_cast<char*>(sector), static_cast<size_t>(got));
  }
  return out;
}

class ChunkedSourceTest : public ::testing::Test {
 protected:
  ChunkedSourceTest() : m_image(MakeImage(&m_memory)) {
    m_memory.bytes = disc_contents::RandomBytes(1u << 20, 3);
  }

  MemoryImage m_memory;
  burn::burn_source m_image;
  WriteChecksums m_sums;
};

TEST_F(ChunkedSourceTest, AWriteThatFailedWithinTheKeptStartBeginsAgainFromTheFirstByte) {
  burn::burn_source* source = NewChunkedSource(&m_image, 64 * 1024, &m_sums);
  ASSERT_NE(nullptr, source);
  KeepChunkedSourceStart(source, 256 * 1024);
  std::string first = ReadSectors(source, 100 * 1024);
  // libburn cancels the source of a failed write: the image goes on for the second try.
  source->cancel(source);
  EXPECT_EQ(0, m_memory.cancels);
  ASSERT_TRUE(RewindChunkedSource(source));
  std::string again = ReadSectors(source, m_memory.bytes.size());
  StopKeepingChunkedSource(source);
  EXPECT_EQ(0, m_memory.cancels);
  EXPECT_TRUE(again == m_memory.bytes);
  EXPECT_TRUE(first == m_memory.bytes.substr(0, first.size()));
  // The checksums are of the image once, as the media hold it.
  WriteChecksums expected;
  expected.Add(reinterpret_cast<const unsigned char*>(m_memory.bytes.data()), m_memory.bytes.size());
  ASSERT_EQ(expected.BlockCount(), m_sums.BlockCount());
  EXPECT_EQ(expected.Bytes(), m_sums.Bytes());
  for (int64_t block = 0; block < expected.BlockCount(); ++block)
    EXPECT_EQ(expected.Block(block), m_sums.Block(block)) << block;
  burn::burn_source_free(source);
}

TEST_F(ChunkedSourceTest, PastTheKeptStartThereIsNoSecondTryAndACancelReachesTheImage) {
  burn::burn_source* source = NewChunkedSource(&m_image, 64 * 1024, &m_sums);
  ASSERT_NE(nullptr, source);
  KeepChunkedSourceStart(source, 128 * 1024);
  std::string read = ReadSectors(source, 300 * 1024);
  EXPECT_TRUE(read == m_memory.bytes.substr(0, read.size()));
  EXPECT_FALSE(RewindChunkedSource(source));
  source->cancel(source);
  EXPECT_EQ(1, m_memory.cancels);
  burn::burn_source_free(source);

  // A cancel held while the start was kept reaches the image once the keeping stops.
  MemoryImage other;
  other.bytes = m_memory.bytes;
  burn::burn_source image = MakeImage(&other);
  source = NewChunkedSource(&image, 64 * 1024);
  KeepChunkedSourceStart(source, 128 * 1024);
  ReadSectors(source, 10 * 1024);
  source->cancel(source);
  EXPECT_EQ(0, other.cancels);
  StopKeepingChunkedSource(source);
  EXPECT_EQ(1, other.cancels);
  burn::burn_source_free(source);
}

// libburn pads a CD track to 300 sectors by setting a larger size; the image is not told (libisofs would call
// itself damaged when it had written less), and its reads end where it does.
TEST_F(ChunkedSourceTest, ALargerTrackSizeIsLibburnsToPad) {
  m_memory.bytes.resize(100 * 2048);
  burn::burn_source* source = NewChunkedSource(&m_image, 64 * 1024, &m_sums);
  ASSERT_NE(nullptr, source);
  off_t padded = 300 * 2048;
  EXPECT_EQ(1, source->set_size(source, padded));
  EXPECT_EQ(padded, source->get_size(source));
  EXPECT_EQ(0, m_memory.resizes);
  EXPECT_TRUE(ReadSectors(source, padded) == m_memory.bytes);
  EXPECT_EQ(static_cast<int64_t>(m_memory.bytes.size()), m_sums.Bytes());
  burn::burn_source_free(source);
}

}  // namespace
