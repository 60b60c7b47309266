// End-to-end test support: a scratch folder with an image-file recorder V:, and the built binary run with
// that recorder setting.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/e2e/disc_contents.h"
#include "tests/support/command_runner.h"

namespace e2e {

namespace fs = std::filesystem;

/// The lines of a complete write after the banner, for a disc standing in for a random-access disk.
const char kCompleteWrite[] =
    "-Creating File System.\r\n"
    "-Setting volume label.\r\n"
    "-Chose media type: random-access writes\r\n"
    "-Adding files from the source folder to our burn task...\r\n"
    "-Burning media...\r\n"
    "-Finalizing Session...\r\n"
    "Burn Complete!\r\n";

/// The image phase's lines, up to the folder being added.
const char kImageLines[] =
    "-Creating File System.\r\n"
    "-Setting volume label.\r\n"
    "-Chose media type: random-access writes\r\n"
    "-Adding files from the source folder to our burn task...\r\n";

const char kWriteFailed[] = "Fatal Error: Could not write files to disc.\r\n";

class BinaryTest : public ::testing::Test {
 protected:
  BinaryTest() : m_image(Scratch("disc.iso")) {}

  fs::path Scratch(const std::string& name) const { return m_scratch / name; }
  std::string Setting() const { return "MORVADYN_RECORDERS=V:=" + m_image.string() + m_extraRecorders; }

  /// Runs morvadyn with args and the recorder setting.
  CommandResult Run(const std::vector<std::string>& args) { return RunBinary(args, {Setting()}); }

  /// Runs a shell script with $M the binary, $IMAGE the image of V: and the recorder setting.
  platform::ProcessResult Shell(const std::string& script, const std::vector<std::string>& env = {}) {
    std::vector<std::string> all{Setting(), "M=" + BinaryPath(), "IMAGE=" + m_image.string(),
                                 "SCRATCH=" + m_scratch.Path().string()};
    all.insert(all.end(), env.begin(), env.end());
    return disc_contents::Run({"/bin/sh", "-c", script}, all);
  }

  disc_contents::ScratchFolder m_scratch;
  fs::path m_image;
  std::string m_extraRecorders;
};

}  // namespace e2e
