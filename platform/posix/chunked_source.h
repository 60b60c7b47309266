// A burn source in front of the image's: it takes the image in large pieces and hands them to libburn in
// the single sectors libburn asks for.
#pragma once

#include <libburn/libburn.h>

#include "platform/posix/write_verification.h"

namespace platform {
namespace posix {

/// A new source (one reference, freed with burn_source_free) that reads image, which must outlive it, in
/// pieces of up to chunkBytes, adding each piece to sums (when given; it must outlive the source too).
/// Null when out of memory.
burn::burn_source* NewChunkedSource(burn::burn_source* image, int chunkBytes, WriteChecksums* sums = nullptr);

}  // namespace posix
}  // namespace platform
