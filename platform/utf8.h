// Strict UTF-8: the one decoder behind the text conversion, the check of arguments and file names, and
// the filter that keeps outside text printable.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

/// Decodes the character at s[i] of the n bytes at s and advances i past it. Well-formed UTF-8 only: no
/// overlong forms, no encoded surrogates, nothing above U+10FFFF. Returns the code point, or -1 for a
/// malformed sequence, of which i then skips the longest valid prefix (at least one byte).
int32_t DecodeUtf8(const unsigned char* s, size_t n, size_t& i);

/// Whether the bytes are well-formed UTF-8 throughout.
bool IsValidUtf8(const char* bytes, size_t length);
inline bool IsValidUtf8(const std::string& text) { return IsValidUtf8(text.data(), text.size()); }

/// Text that came from outside (another user's file, a library's message, a path), fit to print on a
/// console: printable ASCII and printable characters beyond it are kept; controls (escapes, line ends),
/// format characters, line and paragraph separators, direction controls (Bidi_Control) and
/// default-ignorable code points (invisible ones: tags, variation selectors, fillers), malformed bytes, and
/// combining marks past the fourth on one character or with none to go on, each become '?'. Cut to at most
/// maxBytes, on a character boundary.
std::string PrintableText(const std::string& text, size_t maxBytes);

}  // namespace platform
