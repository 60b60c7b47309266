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

/// Fails the running test when a child's standard error holds a sanitizer's report, so that the children
/// of the sanitized build are held to the same standard as the test process itself.
void ExpectNoSanitizerReport(const std::string& err);

/// Path of the built binary.
std::string BinaryPath();
