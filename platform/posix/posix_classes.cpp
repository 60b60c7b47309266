// Registration of the posix disc classes.
#include "platform/posix/posix_classes.h"

namespace platform {

void RegisterPosixClasses() {}

}  // namespace platform
