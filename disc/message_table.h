// The shape of the tables that turn a platform result code into a message.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/wintypes.h"

/// One row: the code as its unsigned 32-bit value, and its text.
struct CodeText {
  uint32_t code;
  const char* text;
};

/// The text of code in the table, or fallback when no row has it.
template <size_t N>
const char* LookUpCodeText(const CodeText (&table)[N], HRESULT code, const char* fallback) {
  for (const CodeText& row : table)
    if (row.code == static_cast<uint32_t>(code)) return row.text;
  return fallback;
}
