// UTF-8 text to and from the BSTRs and VARIANT arrays at the posix classes' interfaces.
#pragma once

#include <string>
#include <vector>

#include "platform/com.h"

namespace platform {
namespace posix {

/// The UTF-8 form of a BSTR (a null BSTR is the empty text).
std::string FromBstr(BSTR text);

/// A new BSTR holding text; null when memory runs out.
BSTR ToBstr(const std::string& text);

/// A one-dimensional SAFEARRAY of VARIANTs holding BSTRs, or null when memory runs out.
SAFEARRAY* ToBstrArray(const std::vector<std::string>& texts);

/// A one-dimensional SAFEARRAY of VARIANTs holding 32-bit integers, or null when memory runs out.
SAFEARRAY* ToIntArray(const std::vector<LONG>& values);

}  // namespace posix
}  // namespace platform
