// Test support: pins the local time that GetLocalTime reports, for tests of date-dependent output.
#pragma once

#include "platform/wintypes.h"

namespace platform {

/// Makes GetLocalTime report *time (copied by the caller's object, which must outlive the override), or the
/// machine's clock again when time is null. Returns the override it replaces.
const SYSTEMTIME* ExchangeLocalTimeOverride(const SYSTEMTIME* time);

/// GetLocalTime reports the given fields, unchecked, while the object lives; the previous override (or the
/// machine's clock) returns when it ends. Overrides nest.
class ScopedLocalTime {
 public:
  explicit ScopedLocalTime(const SYSTEMTIME& time)
      : m_time(time), m_pPrevious(ExchangeLocalTimeOverride(&m_time)) {}
  ScopedLocalTime(WORD year, WORD month, WORD day, WORD hour = 12, WORD minute = 0, WORD second = 0)
      : ScopedLocalTime(SYSTEMTIME{year, month, 0, day, hour, minute, second, 0}) {}
  ~ScopedLocalTime() { ExchangeLocalTimeOverride(m_pPrevious); }
  ScopedLocalTime(const ScopedLocalTime&) = delete;
  ScopedLocalTime& operator=(const ScopedLocalTime&) = delete;

 private:
  SYSTEMTIME m_time;
  const SYSTEMTIME* m_pPrevious;
};

}  // namespace platform
