// End-to-end support for the emulated MMC recorder: its runner, which makes /dev/sr0 of a private mount
// namespace a drive that unmodified libburn uses, and the drive's folder: the state of its disc, the disc's
// blocks, and the ledger of the SCSI commands it received.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/disc_contents.h"
#include "tests/e2e/e2e_fixture.h"

namespace emulated {

namespace fs = std::filesystem;

/// The runner of this build tree; its library lies beside it.
inline std::string RunnerPath() { return EMULATED_DRIVE_RUNNER; }

/// The emulated drive's folder, and the runs of commands against it.
class Drive {
 public:
  explicit Drive(fs::path folder) : m_folder(std::move(folder)) {}

  /// The next run starts with a new disc: media (CD-R, DVD+RW, ..., none) and more of its description.
  void Insert(const std::string& media, const std::vector<std::string>& settings = {}) {
    m_insert = {"--media", media};
    for (const std::string& setting : settings) {
      m_insert.push_back("--set");
      m_insert.push_back(setting);
    }
  }

  /// Runs command with the drive as /dev/sr0; with hold, another process holds the drive meanwhile.
  platform::ProcessResult Run(const std::vector<std::string>& command, bool hold = false,
                              const std::vector<std::string>& env = {}) {
    std::vector<std::string> args{RunnerPath(), "--dir", m_folder.string()};
    args.insert(args.end(), m_insert.begin(), m_insert.end());
    m_insert.clear();
    if (hold) args.push_back("--hold");
    args.push_back("--");
    args.insert(args.end(), command.begin(), command.end());
    return disc_contents::Run(args, env);
  }

  /// The ledger's lines, one per command the drive received since the disc was put in.
  std::vector<std::string> Ledger() const {
    std::vector<std::string> lines;
    std::istringstream in(disc_contents::ReadFile(m_folder / "ledger"));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  /// The drive's state, key by key ("sessions", "finalized", "tray", ...).
  std::map<std::string, std::string> State() const {
    std::map<std::string, std::string> state;
    std::istringstream in(disc_contents::ReadFile(m_folder / "state"));
    for (std::string line; std::getline(in, line);) {
      size_t equals = line.find('=');
      if (equals != std::string::npos) state[line.substr(0, equals)] = line.substr(equals + 1);
    }
    return state;
  }

  /// The disc's blocks, all of them as the sparse file holds them.
  std::string DiscBytes() const { return disc_contents::ReadFile(m_folder / "disc"); }

  /// block blocks from lba on (CD addressing: lba -150 is the file's first block).
  std::string Blocks(int64_t lba, int64_t count) const {
    std::ifstream in(m_folder / "disc", std::ios::binary);
    std::string bytes(static_cast<size_t>(count * 2048), '\0');
    in.seekg(static_cast<std::streamoff>((lba + 150) * 2048));
    in.read(&bytes[0], static_cast<std::streamsize>(bytes.size()));
    return bytes;  // what lies past the file's end reads as zeros, as unwritten blocks do
  }

  /// Writes the ISO 9660 image that starts at the last session (at block 0 of media written in place) to
  /// image, as long as its primary volume descriptor says; false when there is none.
  bool ExtractLastImage(const fs::path& image) const {
    std::map<std::string, std::string> state = State();
    int64_t start = 0;
    std::string sessions = state["sessions"];
    size_t last = sessions.rfind(',');
    if (!sessions.empty()) start = std::stoll(sessions.substr(last == std::string::npos ? 0 : last + 1));
    std::string descriptor = Blocks(start + 16, 1);
    if (descriptor.compare(0, 6,
                           "\x01"
                           "CD001") != 0)
      return false;
    const unsigned char* size = reinterpret_cast<const unsigned char*>(descriptor.data()) + 80;
    int64_t blocks = size[0] | size[1] << 8 | size[2] << 16 | int64_t{size[3]} << 24;  // little-endian half
    disc_contents::WriteFile(image, Blocks(start, blocks));
    return true;
  }

  const fs::path& Folder() const { return m_folder; }

 private:
  fs::path m_folder;
  std::vector<std::string> m_insert;
};

/// Why the emulated drive cannot run here, as the runner says ("" when it can): it needs root, a mount
/// namespace of its own and a device node.
inline std::string Unavailable(const fs::path& scratch) {
  Drive probe(scratch / "probe");
  probe.Insert("none");
  platform::ProcessResult result = probe.Run({"/bin/true"});
  if (result.exitCode == 0) return std::string();
  return result.err.empty() ? "the runner ended with " + std::to_string(result.exitCode) : result.err;
}

/// The items of wanted that the ledger lacks in this order: each must begin a line that comes after the
/// line the previous item began. Empty when all are there.
inline std::vector<std::string> MissingInOrder(const std::vector<std::string>& ledger,
                                               const std::vector<std::string>& wanted) {
  std::vector<std::string> missing;
  size_t at = 0;
  for (const std::string& item : wanted) {
    size_t found = at;
    while (found < ledger.size() && ledger[found].compare(0, item.size(), item) != 0) ++found;
    if (found == ledger.size()) {
      missing.push_back(item);
    } else {
      at = found + 1;
    }
  }
  return missing;
}

/// The ledger's lines that begin with any of prefixes.
inline std::vector<std::string> LinesBeginningWith(const std::vector<std::string>& ledger,
                                                   const std::vector<std::string>& prefixes) {
  std::vector<std::string> lines;
  for (const std::string& line : ledger)
    for (const std::string& prefix : prefixes)
      if (line.compare(0, prefix.size(), prefix) == 0) {
        lines.push_back(line);
        break;
      }
  return lines;
}

}  // namespace emulated

namespace e2e {

/// A test of the binary with an emulated drive whose folder is in the scratch folder; it skips, saying why,
/// where the drive cannot run.
class EmulatedDriveFixture : public BinaryTest {
 protected:
  EmulatedDriveFixture() : m_drive(Scratch("drive")) {}

  void SetUp() override {
    std::string unavailable = emulated::Unavailable(m_scratch.Path());
    if (!unavailable.empty()) GTEST_SKIP() << "the emulated drive cannot run here: " << unavailable;
  }

  emulated::Drive m_drive;
};

}  // namespace e2e
