// GetLocalTime on the C library's clock and time zone, and the override through which tests pin it.
#include <sys/time.h>
#include <time.h>

#include "platform/fake/fake_clock.h"
#include "platform/wintypes.h"

namespace {

// Not owned: whoever sets it keeps the SYSTEMTIME alive until it is exchanged back.
const SYSTEMTIME* g_pOverride = nullptr;

}  // namespace

namespace platform {

// Returns the override it replaces, so a test can restore it when it ends; null turns the real
// clock back on.
const SYSTEMTIME* ExchangeLocalTimeOverride(const SYSTEMTIME* time) {
  const SYSTEMTIME* previous = g_pOverride;
  g_pOverride = time;
  return previous;
}

}  // namespace platform

void GetLocalTime(SYSTEMTIME* st) {
  if (g_pOverride != nullptr) {
    *st = *g_pOverride;
    return;
  }
  struct timeval now;
  gettimeofday(&now, nullptr);
  struct tm local;
  time_t seconds = now.tv_sec;
  localtime_r(&seconds, &local);
  st->wYear = static_cast<WORD>(local.tm_year + 1900);
  st->wMonth = static_cast<WORD>(local.tm_mon + 1);
  st->wDayOfWeek = static_cast<WORD>(local.tm_wday);
  st->wDay = static_cast<WORD>(local.tm_mday);
  st->wHour = static_cast<WORD>(local.tm_hour);
  st->wMinute = static_cast<WORD>(local.tm_min);
  // A leap second (tm_sec 60) is shown as 59, keeping the second within 0-59.
  st->wSecond = static_cast<WORD>(local.tm_sec > 59 ? 59 : local.tm_sec);
  // Microseconds to milliseconds: 999999 gives 999.
  st->wMilliseconds = static_cast<WORD>(now.tv_usec / 1000);
}
