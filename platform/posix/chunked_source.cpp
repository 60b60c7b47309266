// The chunked source: each piece taken from libisofs's ring buffer wakes its generator thread once, where a
// sector at a time woke it for every 2 KiB and the two threads took turns through the whole image.
#include "platform/posix/chunked_source.h"

#include <stdlib.h>

#include <algorithm>

namespace platform {
namespace posix {

namespace {

struct Chunks {
  burn::burn_source* image;
  unsigned char* buffer;
  int capacity;
  int start;             // next byte of buffer to hand out
  int end;               // bytes of buffer filled
  off_t left;            // bytes of the image not yet taken into buffer
  bool failed;           // the image source reported an error: so does every later read
  WriteChecksums* sums;  // null when the write is not verified
};

Chunks* Of(burn::burn_source* source) { return static_cast<Chunks*>(source->data); }

int ReadImage(burn::burn_source* image, unsigned char* out, int size) {
  return image->read != nullptr ? image->read(image, out, size) : image->read_xt(image, out, size);
}

// Full reads but for the last; the image source itself gives nothing of a read that runs past its end, so
// no piece asks for more than is left.
int ReadChunks(burn::burn_source* source, unsigned char* out, int size) {
  Chunks* chunks = Of(source);
  int done = 0;
  while (done < size) {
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
    }
    int part = std::min(size - done, chunks->end - chunks->start);
    std::copy(chunks->buffer + chunks->start, chunks->buffer + chunks->start + part, out + done);
    chunks->start += part;
    done += part;
  }
  return done;
}

off_t ImageSize(burn::burn_source* source) { return Of(source)->image->get_size(Of(source)->image); }

int SetImageSize(burn::burn_source* source, off_t size) {
  return Of(source)->image->set_size(Of(source)->image, size);
}

int CancelImage(burn::burn_source* source) {
  burn::burn_source* image = Of(source)->image;
  return image->version >= 1 && image->cancel != nullptr ? image->cancel(image) : 0;
}

void FreeChunks(burn::burn_source* source) {
  free(Of(source)->buffer);
  free(Of(source));
}

}  // namespace

burn::burn_source* NewChunkedSource(burn::burn_source* image, int chunkBytes, WriteChecksums* sums) {
  // libburn frees the source itself with free(): all of it comes from malloc.
  burn::burn_source* source = static_cast<burn::burn_source*>(calloc(1, sizeof(burn::burn_source)));
  Chunks* chunks = static_cast<Chunks*>(calloc(1, sizeof(Chunks)));
  unsigned char* buffer = static_cast<unsigned char*>(malloc(static_cast<size_t>(chunkBytes)));
  if (source == nullptr || chunks == nullptr || buffer == nullptr) {
    free(source);
    free(chunks);
    free(buffer);
    return nullptr;
  }
  *chunks = Chunks{image, buffer, chunkBytes, 0, 0, image->get_size(image), false, sums};
  source->refcount = 1;
  source->read = nullptr;  // version 1: read_xt and cancel
  source->get_size = ImageSize;
  source->set_size = SetImageSize;
  source->free_data = FreeChunks;
  source->data = chunks;
  source->version = 1;
  source->read_xt = ReadChunks;
  source->cancel = CancelImage;
  return source;
}

}  // namespace posix
}  // namespace platform
