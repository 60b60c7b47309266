// Runs the program's entry in-process, or the built binary, and returns its exact stdout and exit code.
#pragma once

#include <string>
#include <vector>

struct CommandResult {
  std::string out;
  int exitCode;
};

/// Calls the wide entry point with argv = {"morvadyn", args...}, capturing standard output.
CommandResult RunInProcess(const std::vector<std::string>& args);

/// Runs the built morvadyn binary with args and extra environment entries ("NAME=value").
CommandResult RunBinary(const std::vector<std::string>& args, const std::vector<std::string>& env = {});

/// Path of the built binary.
std::string BinaryPath();
