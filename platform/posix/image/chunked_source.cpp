// The chunked source: each piece taken from libisofs's ring buffer wakes its generator thread once, where a
// sector at a time woke it for every 2 KiB and the two threads took turns through the whole image.
#include "platform/posix/image/chunked_source.h"

#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <new>
#include <vector>

#include "platform/posix/image/burn_source.h"

namespace platform {
namespace posix {

namespace {

struct Chunks {
  burn::burn_source* image = nullptr;
  unsigned char* buffer = nullptr;
  int capacity = 0;
  int start = 0;                   // next byte of buffer to hand out
  int end = 0;                     // bytes of buffer filled
  off_t left = 0;                  // bytes of the image not yet taken into buffer
  off_t size = 0;                  // the track's size as libburn set it (the image's unless padded)
  bool failed = false;             // the image source reported an error: so does every later read
  WriteChecksums* sums = nullptr;  // null when the write is not verified
  // The image's start, while it is kept: every byte taken from the image, and how many of them were handed
  // out since the last rewind. Reads are served from it until they catch up with the image.
  std::vector<unsigned char>* kept = nullptr;
  size_t keptOut = 0;
  int64_t keepLimit = 0;
  // libburn's cancel comes from its writer thread while the reads may stop keeping.
  std::atomic<bool> keeping{false};
  std::atomic<bool> cancelHeld{false};
};

Chunks* Of(burn::burn_source* source) { return static_cast<Chunks*>(source->data); }

int ReadImage(burn::burn_source* image, unsigned char* out, int size) {
  return image->read != nullptr ? image->read(image, out, size) : image->read_xt(image, out, size);
}

int CancelImageOf(Chunks* chunks) {
  burn::burn_source* image = chunks->image;
  return image->version >= 1 && image->cancel != nullptr ? image->cancel(image) : 0;
}

// Full reads but for the last; the image source itself gives nothing of a read that runs past its end, so
// no piece asks for more than is left.
int ReadChunks(burn::burn_source* source, unsigned char* out, int size) {
  Chunks* chunks = Of(source);
  int done = 0;
  while (done < size) {
    if (chunks->kept != nullptr && chunks->keptOut < chunks->kept->size()) {
      size_t part = std::min(static_cast<size_t>(size - done), chunks->kept->size() - chunks->keptOut);
      std::copy_n(chunks->kept->data() + chunks->keptOut, part, out + done);
      chunks->keptOut += part;
      done += static_cast<int>(part);
      continue;
    }
    if (chunks->start == chunks->end) {
      if (chunks->failed) return -1;
      if (chunks->left == 0) break;
      int want = static_cast<int>(std::min<off_t>(chunks->left, chunks->capacity));
      int got = ReadImage(chunks->image, chunks->buffer, want);
      if (got <= 0) {
        chunks->failed = true;
        return done > 0 ? done : -1;
      }
      // The bytes as libburn gets them, so the verification compares the media with what was sent.
      if (chunks->sums != nullptr) chunks->sums->Add(chunks->buffer, static_cast<size_t>(got));
      chunks->start = 0;
      chunks->end = got;
      chunks->left -= got;
      if (chunks->kept != nullptr) {
        if (static_cast<int64_t>(chunks->kept->size()) + got <= chunks->keepLimit) {
          // Handed out from the kept bytes, so that a rewind finds them where the reads left off.
          chunks->kept->insert(chunks->kept->end(), chunks->buffer, chunks->buffer + got);
          chunks->start = chunks->end;
          continue;
        }
        // Past what is kept: no rewind can help any more.
        StopKeepingChunkedSource(source);
      }
    }
    int part = std::min(size - done, chunks->end - chunks->start);
    std::copy(chunks->buffer + chunks->start, chunks->buffer + chunks->start + part, out + done);
    chunks->start += part;
    done += part;
  }
  return done;
}

off_t TrackSize(burn::burn_source* source) { return Of(source)->size; }

// libburn pads a CD track to its minimum of 300 sectors by setting a larger size and writing zeros past the
// source's end. libisofs, told the same, expects to write that much and calls the image damaged when it has
// written less: the write of a small image to a CD would fail once the disc was written. The image is not
// told; the reads end where it does, and libburn pads.
int SetTrackSize(burn::burn_source* source, off_t size) {
  Of(source)->size = size;
  return 1;
}

int CancelImage(burn::burn_source* source) {
  Chunks* chunks = Of(source);
  chunks->cancelHeld = true;
  // Passed on at once unless the start is kept; StopKeepingChunkedSource passes on one that came meanwhile.
  if (chunks->keeping || !chunks->cancelHeld.exchange(false)) return 1;
  return CancelImageOf(chunks);
}

void FreeChunks(burn::burn_source* source) {
  free(Of(source)->buffer);
  delete Of(source)->kept;
  delete Of(source);
}

}  // namespace

burn::burn_source* NewChunkedSource(burn::burn_source* image, int chunkBytes, WriteChecksums* sums) {
  Chunks* chunks = new (std::nothrow) Chunks;
  unsigned char* buffer = static_cast<unsigned char*>(malloc(static_cast<size_t>(chunkBytes)));
  burn::burn_source* source =
      chunks == nullptr || buffer == nullptr
          ? nullptr
          : NewBurnSource(chunks, {ReadChunks, TrackSize, SetTrackSize, FreeChunks, CancelImage});
  if (source == nullptr) {
    delete chunks;
    free(buffer);
    return nullptr;
  }
  chunks->image = image;
  chunks->buffer = buffer;
  chunks->capacity = chunkBytes;
  chunks->left = image->get_size(image);
  chunks->size = chunks->left;
  chunks->sums = sums;
  return source;
}

void KeepChunkedSourceStart(burn::burn_source* source, int64_t keepBytes) {
  Chunks* chunks = Of(source);
  if (chunks->kept == nullptr) chunks->kept = new std::vector<unsigned char>();
  // Reserved whole, so that growing never copies what is kept (the pages are taken only as it fills).
  chunks->kept->reserve(static_cast<size_t>(keepBytes));
  chunks->keepLimit = keepBytes;
  chunks->keeping = true;
}

bool RewindChunkedSource(burn::burn_source* source) {
  Chunks* chunks = Of(source);
  if (chunks->kept == nullptr || chunks->failed) return false;
  chunks->keptOut = 0;
  chunks->cancelHeld = false;
  return true;
}

void StopKeepingChunkedSource(burn::burn_source* source) {
  Chunks* chunks = Of(source);
  chunks->keeping = false;
  delete chunks->kept;
  chunks->kept = nullptr;
  chunks->keptOut = 0;
  if (chunks->cancelHeld.exchange(false)) CancelImageOf(chunks);
}

}  // namespace posix
}  // namespace platform
