// The program's libburn sources: libburn frees a source with free(), so it comes from calloc.
#include "platform/posix/image/burn_source.h"

#include <stdlib.h>

namespace platform {
namespace posix {

burn::burn_source* NewBurnSource(void* data, const BurnSourceCalls& calls) {
  burn::burn_source* source = static_cast<burn::burn_source*>(calloc(1, sizeof(burn::burn_source)));
  if (source == nullptr) return nullptr;
  source->refcount = 1;
  source->read = nullptr;  // version 1: read_xt and cancel
  source->get_size = calls.getSize;
  source->set_size = calls.setSize;
  source->free_data = calls.freeData;
  source->data = data;
  source->version = 1;
  source->read_xt = calls.read;
  source->cancel = calls.cancel;
  return source;
}

}  // namespace posix
}  // namespace platform
