// A libburn source of the program's own: its calls and its data, in the form libburn reads and frees.
#pragma once

#include <libburn/libburn.h>

namespace platform {
namespace posix {

/// The calls of a source of version 1: reads through read_xt, and cancel.
struct BurnSourceCalls {
  int (*read)(burn::burn_source* source, unsigned char* out, int size);
  off_t (*getSize)(burn::burn_source* source);
  int (*setSize)(burn::burn_source* source, off_t size);
  void (*freeData)(burn::burn_source* source);  // frees data, at the last burn_source_free
  int (*cancel)(burn::burn_source* source);
};

/// A new source holding data, with one reference (burn_source_free gives it back); null when memory runs
/// out, and data is then the caller's to free.
burn::burn_source* NewBurnSource(void* data, const BurnSourceCalls& calls);

}  // namespace posix
}  // namespace platform
