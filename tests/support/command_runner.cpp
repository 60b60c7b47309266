/*
 * Runs the program in one of two ways and returns its stdout and exit code: by calling ProgramMain
 * in-process with a widened argv while stdout is captured, or by launching the built binary as a
 * child, whose standard error is also checked for sanitizer reports.
 */
#include "tests/support/command_runner.h"

#include <gtest/gtest.h>

#include "platform/entry.h"
#include "platform/fake/stdout_capture.h"

namespace {

std::vector<WCHAR> Widen(const std::string& text) {
  // With length -1 the count includes the terminating NUL, so the returned vector is already
  // NUL-terminated.
  int units = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
  std::vector<WCHAR> wide(static_cast<size_t>(units), 0);
  MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, wide.data(), units);
  return wide;
}

}  // namespace

CommandResult RunInProcess(const std::vector<std::string>& args) {
  std::vector<std::vector<WCHAR>> texts;
  texts.push_back(Widen("morvadyn"));
  for (const std::string& arg : args) texts.push_back(Widen(arg));
  // argv points into texts, so texts must outlive the ProgramMain call; the trailing nullptr sits
  // at argv[argc].
  std::vector<WCHAR*> argv;
  for (auto& text : texts) argv.push_back(text.data());
  argv.push_back(nullptr);
  // The capture starts before ProgramMain so every byte it writes is collected by Finish.
  platform::StdoutCapture capture;
  int code = ProgramMain(static_cast<int>(texts.size()), argv.data());
  return CommandResult{capture.Finish(), code};
}

std::string BinaryPath() { return MORVADYN_BINARY; }

CommandResult RunBinary(const std::vector<std::string>& args, const std::vector<std::string>& env) {
  // argv[0] is the binary's own path, followed by the caller's arguments.
  std::vector<std::string> argv{BinaryPath()};
  argv.insert(argv.end(), args.begin(), args.end());
  platform::ProcessResult result = platform::RunProcess(BinaryPath(), argv, env);
  ExpectNoSanitizerReport(result.err);
  return CommandResult{result.out, result.exitCode};
}

void ExpectNoSanitizerReport(const std::string& err) {
  EXPECT_TRUE(err.find("Sanitizer") == std::string::npos && err.find("runtime error:") == std::string::npos)
      << err;
}
