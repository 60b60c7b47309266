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
#include "tests/support/command_runner.h"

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
