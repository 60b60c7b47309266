// Calendar dates: every valid date round-trips at any time of day, and decoding any double never crashes.
#include <cmath>
#include <cstdlib>

#include "support/calendar.h"
#include "tests/fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput in(data, size);
  uint16_t year = in.Value<uint16_t>(), month = in.Value<uint16_t>() % 16, day = in.Value<uint16_t>() % 40;
  double value = 0;
  if (EncodeCalendarDate(year, month, day, value)) {
    double fraction = (in.Value<uint32_t>() % 86400) / 86400.0;
    uint16_t y, m, d;
    DecodeCalendarDate(y, m, d, value + fraction);
    if (y != year || m != month || d != day) std::abort();
  }
  uint16_t y, m, d;
  DecodeCalendarDate(y, m, d, in.Value<double>());
  if (m > 12 || d > 31) std::abort();
  return 0;
}
