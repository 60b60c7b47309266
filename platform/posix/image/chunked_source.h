// A burn source in front of the image's: it takes the image in large pieces and hands them to libburn in
// the single sectors libburn asks for, and can keep the image's start for a write that must begin again.
#pragma once

#include <libburn/libburn.h>

#include "platform/posix/writing/write_verification.h"

namespace platform {
namespace posix {

/// A new source (one reference, freed with burn_source_free) that reads image, which must outlive it, in
/// pieces of up to chunkBytes, adding each piece to sums (when given; it must outlive the source too).
/// Null when out of memory.
burn::burn_source* NewChunkedSource(burn::burn_source* image, int chunkBytes, WriteChecksums* sums = nullptr);

/// Makes source keep the first keepBytes it takes from the image, so that RewindChunkedSource can hand them
/// out again; while it keeps them, a cancel from libburn does not reach the image. Call before the first
/// read.
void KeepChunkedSourceStart(burn::burn_source* source, int64_t keepBytes);

/// Starts source again at the image's first byte, for a write that failed early: false when more than the
/// kept bytes were taken (or none were kept), or the image failed. The checksums are not taken twice.
bool RewindChunkedSource(burn::burn_source* source);

/// Drops the kept bytes; a cancel held back meanwhile reaches the image now.
void StopKeepingChunkedSource(burn::burn_source* source);

}  // namespace posix
}  // namespace platform
