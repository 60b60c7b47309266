// The image phase of a write at its limits: trees deeper than any path the system names at once, a source
// argument longer than one, and a signal while the image is still being built.
#include <gtest/gtest.h>

#include <cstdint>

#include "tests/e2e/e2e_fixture.h"

namespace e2e {
namespace {

using disc_contents::ReadFile;
using disc_contents::WriteFile;

/// A file of an image's Joliet tree: its path, a name per level, and its bytes.
struct DiscFile {
  std::vector<std::string> path;
  std::string bytes;
};

uint32_t Le32(const std::string& image, size_t at) {
  uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<unsigned char>(image[at + i]);
  return value;
}

/// The files of the Joliet tree of image, read here to any depth: the readers at hand stop at paths of
/// about 4096 bytes. Names are ASCII (other characters read as '?'), without their ";1".
std::vector<DiscFile> ReadJolietFiles(const fs::path& imagePath) {
  std::string image = ReadFile(imagePath);
  std::vector<DiscFile> files;
  size_t root = 0;
  for (size_t sector = 16; (sector + 1) * 2048 <= image.size(); ++sector) {
    size_t at = sector * 2048;
    if (static_cast<unsigned char>(image[at]) == 255) break;
    if (image[at] == 2 && image.compare(at + 88, 2, "%/") == 0) root = at + 156;
  }
  if (root == 0) return files;
  struct Folder {
    uint32_t extent, size;
    std::vector<std::string> path;
  };
  std::vector<Folder> pending{{Le32(image, root + 2), Le32(image, root + 10), {}}};
  while (!pending.empty()) {
    Folder folder = pending.back();
    pending.pop_back();
    size_t start = size_t(folder.extent) * 2048, end = start + folder.size;
    for (size_t at = start; at < end && at < image.size();) {
      unsigned length = static_cast<unsigned char>(image[at]);
      if (length == 0) {  // records do not cross sectors: the rest of this one is empty
        at = (at / 2048 + 1) * 2048;
        continue;
      }
      size_t nameBytes = static_cast<unsigned char>(image[at + 32]);
      std::string name;
      for (size_t i = 0; i + 1 < nameBytes; i += 2) {
        unsigned unit = static_cast<unsigned char>(image[at + 33 + i]) << 8 |
                        static_cast<unsigned char>(image[at + 34 + i]);
        name.push_back(unit < 0x80 ? static_cast<char>(unit) : '?');
      }
      bool folderRecord = (image[at + 25] & 2) != 0;
      if (nameBytes > 1) {  // not "." or ".."
        std::vector<std::string> path = folder.path;
        if (!folderRecord && name.size() > 2 && name.compare(name.size() - 2, 2, ";1") == 0)
          name.resize(name.size() - 2);
        path.push_back(name);
        if (folderRecord)
          pending.push_back({Le32(image, at + 2), Le32(image, at + 10), path});
        else
          files.push_back({path, image.substr(size_t(Le32(image, at + 2)) * 2048, Le32(image, at + 10))});
      }
      at += length;
    }
  }
  return files;
}

class ImageBuildTest : public BinaryTest {
 protected:
  ImageBuildTest() {
    // Deep trees go to memory where it can be had: a disk mounted with "discard" takes seconds to remove
    // thousands of nested folders.
    if (fs::is_directory("/dev/shm"))
      m_deepRoot = fs::path("/dev/shm") / m_scratch.Path().filename();
    else
      m_deepRoot = Scratch("deep trees");
  }
  ~ImageBuildTest() override {
    // std::filesystem removes nothing below PATH_MAX; rm walks any depth.
    disc_contents::Run({"/bin/rm", "-rf", m_deepRoot.string(), m_scratch.Path().string()});
  }

  /// Makes levels folders named "d", one inside the next, below root, with bottom.txt in the last one; a
  /// path no single system call takes, so it is made a level at a time.
  void MakeDeepTree(const fs::path& root, int levels) {
    fs::create_directories(root);
    platform::ProcessResult made =
        disc_contents::Run({"/usr/bin/python3", "-c",
                            "import os, sys\n"
                            "fd = os.open(sys.argv[1], os.O_RDONLY)\n"
                            "for level in range(int(sys.argv[2])):\n"
                            "    os.mkdir('d', dir_fd=fd)\n"
                            "    below = os.open('d', os.O_RDONLY, dir_fd=fd)\n"
                            "    os.close(fd)\n"
                            "    fd = below\n"
                            "out = os.open('bottom.txt', os.O_WRONLY | os.O_CREAT, 0o644, dir_fd=fd)\n"
                            "os.write(out, b'at the bottom')\n",
                            root.string(), std::to_string(levels)});
    ASSERT_EQ(0, made.exitCode) << made.err;
  }

  fs::path m_deepRoot;
};

// ISO 9660 and Joliet as libisofs writes them hold a tree of any depth up to the limit the image builder
// sets; beyond it the write ends with a line that says so.
TEST_F(ImageBuildTest, TreesDeeperThanAPathAreWrittenUpToTheLimit) {
  const std::string tooDeep =
      std::string(kImageLines) + "Fatal Error: Directories nested too deep\r\n" + kWriteFailed;
  struct Case {
    int levels;
    int stackKiB;  // the stack limit the write runs with; 0 for the tests' own
    std::string lines;
    int exitCode;
  } cases[] = {
      {2100, 0, kCompleteWrite, 0},  // a path of over 4,200 bytes to the bottom
      {4095, 0, kCompleteWrite, 0},  // the deepest tree taken
      {4096, 0, tooDeep, 1},
      {4095, 1024, tooDeep, 1},  // a stack of 1 MiB takes 1024 levels: a line, not a crash in libisofs
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.levels) + " levels, stack " + std::to_string(c.stackKiB));
    fs::path source = m_deepRoot / std::to_string(c.levels);
    if (!fs::exists(source)) MakeDeepTree(source, c.levels);
    fs::remove(m_image);
    platform::ProcessResult result =
        Shell((c.stackKiB != 0 ? "ulimit -s " + std::to_string(c.stackKiB) + "; " : std::string()) +
                  "exec \"$M\" /noheader /write \"$SOURCE\" V:",
              {"SOURCE=" + source.string()});
    EXPECT_EQ(c.lines, result.out);
    EXPECT_EQ(c.exitCode, result.exitCode);
    if (c.exitCode != 0) {
      EXPECT_FALSE(fs::exists(m_image) && fs::file_size(m_image) > 0);
      continue;
    }
    std::vector<DiscFile> files = ReadJolietFiles(m_image);
    ASSERT_EQ(1u, files.size());
    std::vector<std::string> path(static_cast<size_t>(c.levels), "d");
    path.push_back("bottom.txt");
    EXPECT_EQ(path, files[0].path);
    EXPECT_EQ("at the bottom", files[0].bytes);
  }
}

// The source argument is taken at any length the command line allows: walked a piece at a time when the
// system takes no path that long at once, and refused with the reason when it leads nowhere.
TEST_F(ImageBuildTest, ASourceArgumentLongerThanAPathGetsAnHonestLine) {
  WriteFile(Scratch("small") / "small.txt", "small");
  std::string dots, names;
  for (int i = 0; i < 60000; ++i) dots += "/.";
  for (int i = 0; i < 60000; ++i) names += "/x";
  struct Case {
    std::string name;
    std::string source;
    std::string lines;
  } cases[] = {
      {"120 KB to a folder", Scratch("small").string() + dots, kCompleteWrite},
      {"120 KB to nowhere", Scratch("missing").string() + names,
       std::string(kImageLines) + "Fatal Error: Directory not found\r\n" + kWriteFailed},
      {"a name longer than any", Scratch("small").string() + "/" + std::string(300, 'n'),
       std::string(kImageLines) + "Fatal Error: Invalid Path\r\n" + kWriteFailed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(m_image);
    CommandResult result = Run({"/noheader", "/write", c.source, "V:"});
    EXPECT_EQ(c.lines, result.out);
    EXPECT_EQ(c.lines == kCompleteWrite ? 0 : 1, result.exitCode);
    if (c.lines != kCompleteWrite) continue;
    ASSERT_TRUE(disc_contents::ExtractWithOsirrox(m_image, Scratch("read back")));
    EXPECT_EQ(std::vector<std::string>(),
              disc_contents::CompareTrees(Scratch("small"), Scratch("read back")));
  }
}

// Stopped while the image of a large folder is built, with its standard output a pipe, a write keeps the
// lines it printed, ends by the signal, and leaves no image and no lock behind.
TEST_F(ImageBuildTest, ASignalDuringTheImageBuildEndsTheWriteByIt) {
  WriteFile(Scratch("small") / "small.txt", "small");
  // Enough files that the walk and the layout last well beyond the moment the signal is sent.
  platform::ProcessResult made = disc_contents::Run(
      {"/usr/bin/python3", "-c",
       "import os, sys\n"
       "os.makedirs(sys.argv[1])\n"
       "for i in range(100000):\n"
       "    os.close(os.open(os.path.join(sys.argv[1], 'file%06d' % i), os.O_WRONLY | os.O_CREAT, 0o644))\n",
       Scratch("many").string()});
  ASSERT_EQ(0, made.exitCode) << made.err;
  struct Case {
    std::string signal;
    std::string status;  // as the shell reports a process ended by it
  } cases[] = {
      {"INT", "130"},
      {"TERM", "143"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.signal);
    fs::remove(m_image);
    // The write's output goes through a pipe to a reader that sends the signal once the folder is being
    // added, and keeps what arrives. A shell starts background jobs with SIGINT ignored; env undoes that.
    platform::ProcessResult result = Shell(
        "{ sh -c 'echo $$ > \"$SCRATCH/pid\"; exec env --default-signal=INT \"$M\" /noheader /write "
        "\"$SCRATCH/many\" V:'; echo $? > \"$SCRATCH/status\"; } | "
        "while IFS= read -r line; do printf '%s\\n' \"$line\" >> \"$SCRATCH/out " +
        c.signal +
        "\"\n"
        "  case \"$line\" in -Adding*) kill -" +
        c.signal +
        " $(cat \"$SCRATCH/pid\");; esac\n"
        "done\n"
        "cat \"$SCRATCH/status\"");
    EXPECT_EQ(c.status + "\n", result.out);
    // read keeps each line's "\r" and printf adds the "\n": the bytes as they were printed.
    EXPECT_EQ(kImageLines, ReadFile(Scratch("out " + c.signal)));
    EXPECT_FALSE(fs::exists(m_image) && fs::file_size(m_image) > 0);
    EXPECT_EQ(kCompleteWrite, Run({"/noheader", "/write", Scratch("small").string(), "V:"}).out);
  }
}

}  // namespace
}  // namespace e2e
