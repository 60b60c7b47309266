// UTF-8 <-> UTF-16: malformed input never overruns the output, and valid text survives a round trip.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/wintypes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* bytes = reinterpret_cast<const char*>(data);
  int n = static_cast<int>(size);
  if (n == 0) return 0;
  // UTF-8 -> UTF-16 with an exact-size output buffer (ASan catches any overrun).
  int units = MultiByteToWideChar(CP_UTF8, 0, bytes, n, nullptr, 0);
  if (units <= 0) std::abort();
  std::vector<WCHAR> wide(static_cast<size_t>(units));
  if (MultiByteToWideChar(CP_UTF8, 0, bytes, n, wide.data(), units) != units) std::abort();
  // One unit short must fail rather than write past the end.
  if (units > 1) {
    std::vector<WCHAR> small(static_cast<size_t>(units - 1));
    if (MultiByteToWideChar(CP_UTF8, 0, bytes, n, small.data(), units - 1) != 0) std::abort();
  }
  // UTF-16 -> UTF-8 of the converted text is valid UTF-8 that converts back to the same units.
  int back = WideCharToMultiByte(CP_UTF8, 0, wide.data(), units, nullptr, 0, nullptr, nullptr);
  std::vector<char> utf8(static_cast<size_t>(back));
  if (WideCharToMultiByte(CP_UTF8, 0, wide.data(), units, utf8.data(), back, nullptr, nullptr) != back)
    std::abort();
  int units2 = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), back, nullptr, 0);
  std::vector<WCHAR> wide2(static_cast<size_t>(units2));
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), back, wide2.data(), units2);
  if (wide2 != wide) std::abort();
  // The input read as raw UTF-16 units (possibly with unpaired surrogates) converts without overrun.
  if (size >= 2) {
    std::vector<WCHAR> raw(size / 2);
    std::memcpy(raw.data(), data, raw.size() * 2);
    int need = WideCharToMultiByte(CP_UTF8, 0, raw.data(), static_cast<int>(raw.size()), nullptr, 0, nullptr,
                                   nullptr);
    std::vector<char> out(static_cast<size_t>(need));
    if (WideCharToMultiByte(CP_UTF8, 0, raw.data(), static_cast<int>(raw.size()), out.data(), need, nullptr,
                            nullptr) != need)
      std::abort();
  }
  return 0;
}
