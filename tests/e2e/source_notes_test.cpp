// What a write tells on standard error of the source tree besides a failure: each name the disc holds
// changed, each entry it leaves out, every name it refuses (a line apiece up to 20, then a count), a volume
// name it cuts, and the image file inside its own source. Standard output keeps the system's lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <sstream>

#include "tests/e2e/e2e_fixture.h"

namespace e2e {
namespace {

using disc_contents::ReadFile;
using disc_contents::WriteFile;

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string Failed(const std::string& line) {
  return std::string(kImageLines) + "Fatal Error: " + line + "\r\n" + kWriteFailed;
}

class SourceNotesTest : public BinaryTest {
 protected:
  /// Writes the tree that make builds to V: and returns the result, with standard error's lines in lines,
  /// "$SOURCE" in place of the tree's path.
  platform::ProcessResult Write(const std::function<void(const fs::path&)>& make,
                                std::vector<std::string>* lines) {
    fs::path source = Scratch("source " + std::to_string(m_sources++));
    fs::create_directories(source);
    make(source);
    fs::remove(m_image);
    platform::ProcessResult result =
        disc_contents::Run({BinaryPath(), "/noheader", "/write", source.string(), "V:"}, {Setting()});
    *lines = Lines(result.err);
    for (std::string& line : *lines)
      for (size_t at = line.find(source.string()); at != std::string::npos; at = line.find(source.string()))
        line.replace(at, source.string().size(), "$SOURCE");
    return result;
  }

  int m_sources = 0;
};

// Names with characters Joliet cannot hold are written with "_" for each, and fifos, sockets, devices and
// links that lead nowhere are left out: the write succeeds, and each is one line.
TEST_F(SourceNotesTest, EachNameChangedAndEntryLeftOutIsOneLine) {
  std::vector<std::string> lines;
  platform::ProcessResult result = Write(
      [](const fs::path& p) {
        WriteFile(p / "kept.txt", "kept");
        WriteFile(p / "what*.txt", "star");
        WriteFile(p / "sub" / "tab\there", "tab");
        WriteFile(p / "sub" / "a:b;c?d\\e", "many");
        disc_contents::Run({"/usr/bin/mkfifo", (p / "a fifo").string()});
        disc_contents::Run({"/usr/bin/perl", "-MIO::Socket::UNIX", "-e",
                            "IO::Socket::UNIX->new(Local => $ARGV[0], Listen => 1) or die",
                            (p / "a socket").string()});
        fs::create_symlink("nowhere", p / "sub" / "dangling");
      },
      &lines);
  EXPECT_EQ(kCompleteWrite, result.out);
  EXPECT_EQ(0, result.exitCode);
  const std::string renamed = " (Joliet holds no * / : ; ? \\ or control character: each became _)";
  std::vector<std::string> expected = {
      "morvadyn: $SOURCE/what*.txt: written as what_.txt" + renamed,
      "morvadyn: $SOURCE/a socket: left out: a socket, which holds no data",
      "morvadyn: $SOURCE/a fifo: left out: a fifo, which holds no data",
      "morvadyn: $SOURCE/sub/tab\\x09here: written as tab_here" + renamed,
      "morvadyn: $SOURCE/sub/a:b;c?d\\e: written as a_b_c_d_e" + renamed,
      "morvadyn: $SOURCE/sub/dangling: left out: a symbolic link that leads nowhere",
  };
  std::sort(expected.begin(), expected.end());
  std::sort(lines.begin(), lines.end());
  EXPECT_EQ(expected, lines);
}

// Past 20 lines of each kind, one line counts the rest: a tree of thousands of odd names stays readable.
TEST_F(SourceNotesTest, PastTwentyLinesTheRestIsCounted) {
  std::vector<std::string> lines;
  platform::ProcessResult result = Write(
      [](const fs::path& p) {
        for (int i = 0; i < 25; ++i) WriteFile(p / ("file " + std::to_string(i) + "?"), "x");
        for (int i = 0; i < 23; ++i)
          WriteFile(p / ("long " + std::to_string(i) + std::string(110, 'n')), "x");
      },
      &lines);
  EXPECT_EQ(Failed("Invalid Path"), result.out);
  EXPECT_EQ(1, result.exitCode);
  ASSERT_EQ(42u, lines.size()) << result.err;
  EXPECT_EQ(20, std::count_if(lines.begin(), lines.end(), [](const std::string& line) {
              return line.find(": the name is 11") != std::string::npos;
            }));
  EXPECT_EQ(20, std::count_if(lines.begin(), lines.end(), [](const std::string& line) {
              return line.find(": written as file ") != std::string::npos;
            }));
  EXPECT_NE(lines.end(), std::find(lines.begin(), lines.end(),
                                   "morvadyn: and 5 more names written otherwise or left out"));
  EXPECT_NE(lines.end(),
            std::find(lines.begin(), lines.end(), "morvadyn: and 3 more names the disc cannot hold"));
}

// Every name of the tree the disc cannot hold is told before the write stops, in every folder (also below a
// folder whose own name is refused); standard output keeps the line of the first, as before.
TEST_F(SourceNotesTest, EveryRefusedNameOfTheTreeIsTold) {
  const std::string emoji60 = [] {
    std::string name;
    for (int i = 0; i < 60; ++i) name += "\xF0\x9F\x98\x80";
    return name;
  }();
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> make;
    std::string out;
    std::vector<std::string> lines;  // every line, after "morvadyn: $SOURCE/"
  } cases[] = {
      {"in several folders",
       [](const fs::path& p) {
         WriteFile(p / "b" / "what*.txt", "star");
         WriteFile(p / "b" / "what?.txt", "question");
         WriteFile(p / "a" / "caf\xe9.txt", "latin-1");
         WriteFile(p / "a" / "deeper" / "report", "plain");
         WriteFile(p / "a" / "deeper" / "report.", "dotted");
       },
       Failed("Duplicate Name"),  // the walk meets b's names first, as the walk that stopped there did
       {"a/caf\\xe9.txt: the name is not valid UTF-8",
        "a/deeper/report. and report: both would show as \"report\" on the disc",
        "b/what?.txt and what*.txt: both would show as \"what_.txt\" on the disc"}},
      {"below a refused folder",
       [](const fs::path& p) {
         WriteFile(p / "dir" / "in\x01side", "x");
         WriteFile(p / "dir." / "caf\xe9", "x");
       },
       Failed("Duplicate Name"),
       {"dir. and dir: both would show as \"dir\" on the disc",
        "dir/in\\x01side: written as in_side (Joliet "
        "holds no * / : ; ? \\ or control character: "
        "each became _)",
        "dir./caf\\xe9: the name is not valid UTF-8"}},
      // Windows drops a name's closing blanks as it drops its closing dots.
      {"a closing blank",
       [](const fs::path& p) {
         WriteFile(p / "a", "plain");
         WriteFile(p / "a ", "blank");
         WriteFile(p / "b", "plain");
         WriteFile(p / "b. ", "dot and blank");
       },
       Failed("Duplicate Name"),
       {"\"$SOURCE/a \" and a: both would show as \"a\" on the disc",
        "\"$SOURCE/b. \" and b: both would show as \"b\" on the disc"}},
      // Characters beyond U+FFFF take two of Joliet's 103 units: the count says both.
      {"60 emoji",
       [&](const fs::path& p) { WriteFile(p / emoji60, "x"); },
       Failed("Invalid Path"),
       {emoji60 + ": the name is 60 characters long (120 UTF-16 units, as Joliet counts); Joliet holds 103"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> lines;
    platform::ProcessResult result = Write(c.make, &lines);
    EXPECT_EQ(c.out, result.out);
    EXPECT_EQ(1, result.exitCode);
    std::vector<std::string> expected;
    for (const std::string& line : c.lines)
      expected.push_back("morvadyn: " + (line[0] == '"' ? line : "$SOURCE/" + line));
    std::sort(expected.begin(), expected.end());
    std::sort(lines.begin(), lines.end());
    EXPECT_EQ(expected, lines);
  }
}

// An image file inside the folder it is made of would go on the disc as an empty copy of itself: it is left
// out, and the disc holds the rest.
TEST_F(SourceNotesTest, TheImageFileIsLeftOutOfItsOwnSource) {
  WriteFile(Scratch("photos") / "a.txt", "a photo");
  platform::ProcessResult result = Shell(
      "\"$M\" /noheader /write \"$SCRATCH/photos\" \"$SCRATCH/photos/disc.iso\"", {"MORVADYN_RECORDERS="});
  EXPECT_EQ(kCompleteWrite, result.out);
  EXPECT_EQ(0, result.exitCode);
  EXPECT_EQ("morvadyn: " + Scratch("photos/disc.iso").string() +
                ": left out: it is the image file this write fills\n",
            result.err);
  fs::path back = Scratch("back");
  ASSERT_TRUE(disc_contents::ExtractWithOsirrox(Scratch("photos/disc.iso"), back));
  EXPECT_EQ(std::vector<std::string>{"missing: disc.iso"},
            disc_contents::CompareTrees(Scratch("photos"), back));
}

// A volume name longer than a tree of the disc keeps is cut there, and the user told what the disc is named.
TEST_F(SourceNotesTest, ACutVolumeNameIsTold) {
  struct Case {
    std::string name;
    std::string err;
  } cases[] = {
      {"ABCDEFGHIJKLMNOP", ""},  // 16: whole in both trees
      {"ABCDEFGHIJKLMNOPQ",
       "morvadyn: the volume name ABCDEFGHIJKLMNOPQ has 17 characters: the disc keeps all of it in its ISO "
       "9660 tree and the first 16 (ABCDEFGHIJKLMNOP) in its Joliet tree, which Windows shows\n"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZ_0123456789",
       "morvadyn: the volume name ABCDEFGHIJKLMNOPQRSTUVWXYZ_0123456789 has 37 characters: the disc keeps "
       "the "
       "first 32 (ABCDEFGHIJKLMNOPQRSTUVWXYZ_01234) in its ISO 9660 tree and the first 16 "
       "(ABCDEFGHIJKLMNOP) in its Joliet tree, which Windows shows\n"},
  };
  WriteFile(Scratch("small") / "a.txt", "a");
  for (const Case& c : cases) {
    fs::remove(m_image);
    platform::ProcessResult result = Shell("\"$M\" /noheader /write \"$SCRATCH/small\" V: /vol " + c.name);
    EXPECT_EQ(kCompleteWrite, result.out) << c.name;
    EXPECT_EQ(c.err, result.err) << c.name;
  }
}

// A file that grows while the disc is written fails the write with its reason, the one line: libburn's own
// account of the image ending early is not added.
TEST_F(SourceNotesTest, AFileThatGrowsDuringTheWriteIsTheOneReason) {
  MakeSlowSource(Scratch("slow"));
  platform::ProcessResult result = Shell(
      "\"$M\" /noheader /write \"$SCRATCH/slow\" V: > \"$SCRATCH/out\" & pid=$!\n" +
      std::string(kUntilWriting) +
      "kill -STOP $pid; echo more >> \"$SCRATCH/slow/z read last.txt\"; kill -CONT $pid; wait $pid; echo $?");
  EXPECT_EQ("1\n", result.out);
  EXPECT_EQ(std::string(kImageLines) + "-Burning media...\r\n" + kWriteFailed, ReadFile(Scratch("out")));
  EXPECT_EQ(
      "morvadyn: " + Scratch("slow/z read last.txt").string() + ": it grew since the image was laid out\n",
      result.err);
  EXPECT_TRUE(HoldsNoDisc(m_image));
}

}  // namespace
}  // namespace e2e
