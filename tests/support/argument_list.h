// Test support: an argument list built from UTF-8 texts the way the entry point builds it.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "support/string_list.h"

/// The list of argv = {args...}, made through the wide-character constructor (no program path is added).
inline std::unique_ptr<CStringList> MakeArgumentList(const std::vector<std::string>& args) {
  std::vector<std::vector<WCHAR>> texts;
  for (const std::string& arg : args) {
    int units = MultiByteToWideChar(CP_UTF8, 0, arg.c_str(), -1, nullptr, 0);
    texts.emplace_back(static_cast<size_t>(units), 0);
    MultiByteToWideChar(CP_UTF8, 0, arg.c_str(), -1, texts.back().data(), units);
  }
  std::vector<WCHAR*> argv;
  for (auto& text : texts) argv.push_back(text.data());
  argv.push_back(nullptr);
  return std::make_unique<CStringList>(static_cast<int>(texts.size()), argv.data());
}
