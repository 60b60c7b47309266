// The real disc classes on Linux (libburn recorders, libisofs images).
#pragma once

namespace platform {

/// Puts the posix disc classes into the class table. Cheap: libburn and libisofs start only when a disc
/// object is first created.
void RegisterPosixClasses();

/// Replaces this process's recorder setting, as if MORVADYN_RECORDERS held value (null removes it). Later
/// discoveries see it; recorder objects already made keep what they found.
void SetRecorderSetting(const char* value);

}  // namespace platform
