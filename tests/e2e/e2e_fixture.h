// End-to-end test support: a scratch folder with an image-file recorder V:, and the built binary run with
// that recorder setting.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <map>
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

/// Shell lines that wait until the write started in the background has begun to fill $IMAGE, for at most
/// about a minute, so a writer that died early fails its test instead of hanging it.
const char kUntilWriting[] =
    "i=0; while [ ! -s \"$IMAGE\" ] && [ $i -lt 6000 ]; do sleep 0.01; i=$((i + 1)); done\n";

/// An image file that holds no disc: missing, or empty (exclusive access creates the file to lock it).
inline bool HoldsNoDisc(const fs::path& image) { return !fs::exists(image) || fs::file_size(image) == 0; }

/// A source folder whose write lasts long enough to be stopped and changed halfway: a sparse file of 512 MiB
/// read first ("a first big file.bin"), then "z read last.txt", which a test may remove or swap meanwhile.
inline void MakeSlowSource(const fs::path& folder) {
  disc_contents::WriteFile(folder / "a first big file.bin", "");
  fs::resize_file(folder / "a first big file.bin", 512ull * 1024 * 1024);
  disc_contents::WriteFile(folder / "z read last.txt", "last");
}

/// Whether the tests run as root, and so may run the binary as the unprivileged user nobody.
inline bool IsRoot() { return disc_contents::Run({"/usr/bin/id", "-u"}).out == "0\n"; }

/// What a write must never change in a tree, entry by entry: kind, mode, modification time, link target and
/// bytes (files too big to read quickly by their size and a few sampled regions).
inline std::map<std::string, std::string> Snapshot(const fs::path& root) {
  std::map<std::string, std::string> entries;
  auto describe = [](const fs::path& path) {
    std::error_code error;
    fs::file_status status = fs::symlink_status(path, error);
    std::string text = std::to_string(static_cast<int>(status.type())) + " " +
                       std::to_string(static_cast<unsigned>(status.permissions()));
    if (fs::is_symlink(status)) return text + " -> " + fs::read_symlink(path, error).string();
    text += " " + std::to_string(fs::last_write_time(path, error).time_since_epoch().count());
    if (!fs::is_regular_file(status)) return text;
    uintmax_t size = fs::file_size(path, error);
    text += " " + std::to_string(size) + " ";
    if (size <= 64u << 20)
      return text + std::to_string(std::hash<std::string>()(disc_contents::ReadFile(path)));
    std::ifstream in(path, std::ios::binary);
    for (uintmax_t at : {uintmax_t(0), size / 2, size - 4096}) {
      std::string sample(4096, '\0');
      in.seekg(static_cast<std::streamoff>(at));
      in.read(&sample[0], 4096);
      text += std::to_string(std::hash<std::string>()(sample)) + ",";
    }
    return text;
  };
  entries["."] = describe(root);
  std::error_code error;
  for (auto it = fs::recursive_directory_iterator(root, error);
       !error && it != fs::recursive_directory_iterator(); it.increment(error))
    entries[fs::relative(it->path(), root).string()] = describe(it->path());
  return entries;
}

/// A loop device over a file of the scratch folder, detached at the end; needs root.
class LoopDevice {
 public:
  explicit LoopDevice(const fs::path& backing, uintmax_t bytes) {
    disc_contents::WriteFile(backing, "");
    fs::resize_file(backing, bytes);
    platform::ProcessResult result =
        disc_contents::Run({"/usr/sbin/losetup", "-f", "--show", backing.string()});
    if (result.exitCode == 0 && !result.out.empty()) m_node = result.out.substr(0, result.out.size() - 1);
  }
  ~LoopDevice() {
    if (!m_node.empty()) disc_contents::Run({"/usr/sbin/losetup", "-d", m_node});
  }
  LoopDevice(const LoopDevice&) = delete;
  LoopDevice& operator=(const LoopDevice&) = delete;
  const std::string& Node() const { return m_node; }

 private:
  std::string m_node;
};

/// A tmpfs of the given size mounted on a folder of the scratch folder, unmounted at the end; needs root.
class SmallMount {
 public:
  SmallMount(const fs::path& folder, const std::string& size) : m_folder(folder) {
    fs::create_directories(folder);
    m_mounted =
        disc_contents::Run({"/usr/bin/mount", "-t", "tmpfs", "-o", "size=" + size, "tmpfs", folder.string()})
            .exitCode == 0;
  }
  ~SmallMount() {
    if (m_mounted) disc_contents::Run({"/usr/bin/umount", m_folder.string()});
  }
  SmallMount(const SmallMount&) = delete;
  SmallMount& operator=(const SmallMount&) = delete;
  bool Mounted() const { return m_mounted; }

 private:
  fs::path m_folder;
  bool m_mounted;
};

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

  /// Starts two writes at once: $SCRATCH/one to firstDrive, and $SCRATCH/two to secondDrive by the command
  /// secondWriter (the binary, or the binary as another user); their lines go to "out one" and "out two".
  /// Returns the folder whose write succeeded; "" (and a failure) unless exactly one did.
  std::string RaceTwoWriters(const std::string& firstDrive, const std::string& secondDrive,
                             const std::string& secondWriter = "\"$M\"") {
    platform::ProcessResult result = Shell("\"$M\" /noheader /write \"$SCRATCH/one\" '" + firstDrive +
                                           "' > \"$SCRATCH/out one\" & a=$!\n" + secondWriter +
                                           " /noheader /write \"$SCRATCH/two\" '" + secondDrive +
                                           "' > \"$SCRATCH/out two\" & b=$!\n"
                                           "wait $a; echo $?; wait $b; echo $?");
    if (result.out == "0\n1\n") return "one";
    if (result.out == "1\n0\n") return "two";
    ADD_FAILURE() << "not exactly one writer succeeded: " << result.out;
    return "";
  }

  /// The command that runs the binary as the user nobody, for whom modes count (root reads every file).
  /// The binary is copied into the scratch folder, since the build tree may not be open to nobody. The
  /// scratch folder becomes one like /tmp, where both may keep images (each only its own): a folder of
  /// nobody's would be refused to root, and one others can write to without the sticky bit to both.
  std::vector<std::string> AsNobody() {
    fs::permissions(m_scratch.Path(), fs::perms::all | fs::perms::sticky_bit);
    fs::path copy = Scratch("morvadyn");
    if (!fs::exists(copy)) fs::copy_file(BinaryPath(), copy);
    return {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", copy.string()};
  }

  disc_contents::ScratchFolder m_scratch;
  fs::path m_image;
  std::string m_extraRecorders;
};

}  // namespace e2e
