// Splits a fuzzer's byte input into small values and texts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

class FuzzInput {
 public:
  FuzzInput(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
  bool Empty() const { return m_size == 0; }
  uint8_t Byte() {
    if (m_size == 0) return 0;
    --m_size;
    return *m_data++;
  }
  template <typename T>
  T Value() {
    T value{};
    size_t n = m_size < sizeof(T) ? m_size : sizeof(T);
    std::memcpy(&value, m_data, n);
    m_data += n;
    m_size -= n;
    return value;
  }
  /// Bytes up to the next 0x00 (or the end); the separator is consumed.
  std::string Text() {
    std::string text;
    while (m_size > 0) {
      char c = static_cast<char>(Byte());
      if (c == 0) break;
      text.push_back(c);
    }
    return text;
  }

 private:
  const uint8_t* m_data;
  size_t m_size;
};
