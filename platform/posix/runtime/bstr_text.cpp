// Conversions between UTF-8 text and BSTR, and arrays of VARIANTs.
#include "platform/posix/runtime/bstr_text.h"

namespace platform {
namespace posix {

std::string FromBstr(BSTR text) {
  if (text == nullptr) return std::string();
  int units = static_cast<int>(SysStringLen(text));
  if (units == 0) return std::string();
  // The first call, with no buffer, sizes the UTF-8 text and the second fills a string of that
  // size; units leaves out the NUL, so the result holds none.
  int bytes = WideCharToMultiByte(CP_UTF8, 0, text, units, nullptr, 0, nullptr, nullptr);
  // A failed conversion (bytes 0) gives the empty text.
  std::string result(static_cast<size_t>(bytes > 0 ? bytes : 0), '\0');
  if (bytes > 0) WideCharToMultiByte(CP_UTF8, 0, text, units, &result[0], bytes, nullptr, nullptr);
  return result;
}

BSTR ToBstr(const std::string& text) {
  // Empty text gives a non-null empty BSTR, so null still means only that memory ran out.
  if (text.empty()) return SysAllocStringLen(nullptr, 0);
  int size = static_cast<int>(text.size());
  int units = MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
  std::vector<WCHAR> wide(static_cast<size_t>(units > 0 ? units : 0));
  if (units > 0) MultiByteToWideChar(CP_UTF8, 0, text.data(), size, wide.data(), units);
  // If conversion fails the vector is empty and so is the BSTR.
  return SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
}

SAFEARRAY* ToBstrArray(const std::vector<std::string>& texts) {
  SAFEARRAY* array = SafeArrayCreateVector(VT_VARIANT, 0, static_cast<ULONG>(texts.size()));
  if (array == nullptr) return nullptr;
  VARIANT* items = static_cast<VARIANT*>(array->pvData);
  for (size_t i = 0; i < texts.size(); ++i) {
    items[i].vt = VT_BSTR;
    items[i].bstrVal = ToBstr(texts[i]);
    // On failure the whole array goes: SafeArrayDestroy frees the BSTRs already made, and the
    // elements not yet filled are still VT_EMPTY from the zeroed allocation.
    if (items[i].bstrVal == nullptr) {
      SafeArrayDestroy(array);
      return nullptr;
    }
  }
  return array;
}

SAFEARRAY* ToIntArray(const std::vector<LONG>& values) {
  SAFEARRAY* array = SafeArrayCreateVector(VT_VARIANT, 0, static_cast<ULONG>(values.size()));
  if (array == nullptr) return nullptr;
  VARIANT* items = static_cast<VARIANT*>(array->pvData);
  for (size_t i = 0; i < values.size(); ++i) {
    items[i].vt = VT_I4;
    items[i].lVal = values[i];
  }
  return array;
}

}  // namespace posix
}  // namespace platform
