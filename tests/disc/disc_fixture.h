// Test support for the disc code: a fake world with a real source folder, commands run in-process, and a
// ledger check after every test (every platform object released exactly once, no BSTR or SAFEARRAY left).
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "platform/fake/fake_world.h"
#include "platform/fake/stderr_capture.h"
#include "platform/system.h"
#include "tests/support/command_runner.h"

/// A reason line the disc code prints for a failing platform call where the platform's classes do not say
/// why themselves (the system's, on Windows); where they do (Linux), the fake standing in for them says
/// nothing, and neither does the disc code.
inline std::string ClassReason(const std::string& line) {
  return platform::kClassesReportFailures ? std::string() : "morvadyn: " + line + "\n";
}

/// Whether standard error holds exactly the expected lines (its line ends as "\n"); "{system}" in them stands
/// for the system's own text of a code, which must be there (one line, not empty).
inline ::testing::AssertionResult ReasonsMatch(const std::string& expected, std::string err) {
  // Standard error may be in text mode, where each line ends in "\r\n".
  for (size_t at; (at = err.find("\r\n")) != std::string::npos;) err.erase(at, 1);
  size_t hole = expected.find("{system}");
  if (hole == std::string::npos) {
    if (expected == err) return ::testing::AssertionSuccess();
  } else {
    std::string head = expected.substr(0, hole);
    std::string tail = expected.substr(hole + 8);
    if (err.size() > head.size() + tail.size() && err.compare(0, head.size(), head) == 0 &&
        err.compare(err.size() - tail.size(), tail.size(), tail) == 0 &&
        err.substr(head.size(), err.size() - head.size() - tail.size()).find('\n') == std::string::npos)
      return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure()
         << "standard error holds \"" << err << "\", expected \"" << expected << "\"";
}

class DiscTest : public ::testing::Test {
 protected:
  DiscTest() : m_baseline(platform::LiveAllocations()) {
    // Tests run in parallel processes: a random name keeps their folders apart.
    std::random_device random;
    m_source = std::filesystem::temp_directory_path() /
               ("morvadyn-disc-test-" + std::to_string(random()) + std::to_string(random()));
  }

  void SetUp() override {
    std::filesystem::create_directories(m_source);
    std::ofstream(m_source / "file.txt") << "data";
  }

  void TearDown() override {
    EXPECT_EQ(std::vector<std::string>{}, world.LiveObjects()) << "platform objects not released";
    EXPECT_EQ(std::vector<std::string>{}, world.LedgerProblems());
    platform::AllocationCounts now = platform::LiveAllocations();
    EXPECT_EQ(m_baseline.bstrs, now.bstrs) << "BSTRs left behind";
    EXPECT_EQ(m_baseline.safeArrays, now.safeArrays) << "SAFEARRAYs left behind";
    std::filesystem::remove_all(m_source);
  }

  /// Runs the program with "/noheader" first; "{src}" in an argument stands for the source folder.
  CommandResult Run(std::vector<std::string> args) {
    for (std::string& arg : args) arg = WithSource(arg);
    args.insert(args.begin(), "/noheader");
    return RunInProcess(args);
  }
  /// The same, with what standard error received in *err.
  CommandResult Run(std::vector<std::string> args, std::string* err) {
    platform::StderrCapture capture(false);
    CommandResult result = Run(std::move(args));
    *err = capture.Finish();
    return result;
  }

  std::string Source() const { return m_source.string(); }
  /// text with "{src}" replaced by the source folder.
  std::string WithSource(std::string text) const {
    size_t at = text.find("{src}");
    if (at != std::string::npos) text.replace(at, 5, Source());
    return text;
  }

  /// The number of logged calls starting with prefix.
  size_t CountCalls(const std::string& prefix) const { return world.CallsStartingWith(prefix).size(); }

  fake::World world;

 private:
  platform::AllocationCounts m_baseline;
  std::filesystem::path m_source;
};

/// A world with one blank DVD+R in the recorder at E:.
class DriveETest : public DiscTest {
 protected:
  DriveETest() : driveE(world.AddRecorder("recorder-E", {"E:\\"})) {}
  fake::Recorder& driveE;
};

/// A write of a folder to that DVD+R, and the lines of its success.
inline const std::vector<std::string> kWriteToE = {"/write", "{src}", "E:", "/vol", "Backup"};
inline const std::string kWrittenToE =
    "-Creating File System.\r\n-Setting volume label.\r\n-Chose media type: DVD+R\r\n"
    "-Adding files from the source folder to our burn task...\r\n"
    "-Burning media...\r\n-Finalizing Session...\r\nBurn Complete!\r\n";
