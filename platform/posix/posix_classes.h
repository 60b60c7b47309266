// The real disc classes on Linux (libburn recorders, libisofs images).
#pragma once

namespace platform {

/// Puts the posix disc classes into the class table. Cheap: libburn and libisofs start only when a disc
/// object is first created.
void RegisterPosixClasses();

}  // namespace platform
