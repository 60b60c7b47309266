// The pinned clock of the tests built for Windows. GetLocalTime is the system's there and is called through
// its import slot, __imp_GetLocalTime: the test programs define that slot themselves, so that every call of
// the system's code reaches PinnedLocalTime, which reports the override or asks kernel32 for the clock.
#include "platform/fake/fake_clock.h"

namespace {

const SYSTEMTIME* g_pOverride = nullptr;

void WINAPI PinnedLocalTime(SYSTEMTIME* time) {
  if (g_pOverride != nullptr) {
    *time = *g_pOverride;
    return;
  }
  using Clock = void(WINAPI*)(SYSTEMTIME*);
  static Clock system = reinterpret_cast<Clock>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "GetLocalTime")));
  system(time);
}

}  // namespace

// Defined here, the import library's slot is never linked in. ExchangeLocalTimeOverride lives in this file,
// so every test program that pins the clock links the slot too.
extern "C" {
void(WINAPI* __imp_GetLocalTime)(SYSTEMTIME*) = PinnedLocalTime;
}

namespace platform {

const SYSTEMTIME* ExchangeLocalTimeOverride(const SYSTEMTIME* time) {
  const SYSTEMTIME* previous = g_pOverride;
  g_pOverride = time;
  return previous;
}

}  // namespace platform
