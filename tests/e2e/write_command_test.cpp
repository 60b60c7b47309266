// The write command of the built binary on an image-file recorder, the disc checked by independent readers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <regex>
#include <set>
#include <sstream>

#include "tests/e2e/e2e_fixture.h"

namespace e2e {
namespace {

using disc_contents::ReadFile;
using disc_contents::WriteFile;

using WriteCommandTest = BinaryTest;

// A path of the ISO 9660 tree as the Joliet tree has it, for names that are lower-case ASCII there:
// upper-cased, with a dot forced into file names and a version ";1" after them.
std::string FromIsoTree(std::string path) {
  std::string plain;
  std::istringstream parts(path);
  std::string part;
  while (std::getline(parts, part, '/')) {
    if (part.size() > 2 && part.compare(part.size() - 2, 2, ";1") == 0) part.resize(part.size() - 2);
    while (!part.empty() && part.back() == '.') part.pop_back();
    for (char& c : part) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    plain += (plain.empty() ? "" : "/") + part;
  }
  return plain;
}

std::map<std::string, std::string> WithPlainNames(const std::map<std::string, std::string>& tree) {
  std::map<std::string, std::string> plain;
  for (const auto& [path, entry] : tree) plain[FromIsoTree(path)] = entry;
  return plain;
}

// The names in folder, sorted.
std::vector<std::string> Entries(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// The paths a reader lists, one a line, without the prefix and the root itself.
std::set<std::string> Paths(const std::string& listing, const std::string& prefix, const std::string& quote) {
  std::set<std::string> paths;
  std::istringstream lines(listing);
  std::string line;
  while (std::getline(lines, line)) {
    if (!quote.empty() && line.size() >= 2 * quote.size()) line = line.substr(1, line.size() - 2);
    if (line.compare(0, prefix.size(), prefix) == 0) line = line.substr(prefix.size());
    if (!line.empty() && line != ".") paths.insert(line);
  }
  return paths;
}

TEST_F(WriteCommandTest, ACompleteWriteReadsBackByteForByte) {
  disc_contents::MakeAwkwardTree(Scratch("source"));
  CommandResult result =
      Run({"/noheader", "/write", Scratch("source").string(), "V:", "/vol", "Backup 2026!", "/finalize"});
  EXPECT_EQ(kCompleteWrite, result.out);
  EXPECT_EQ(0, result.exitCode);
  EXPECT_EQ("BACKUP2026", disc_contents::VolumeId(m_image));
  ASSERT_TRUE(disc_contents::ExtractWithOsirrox(m_image, Scratch("osirrox")));
  EXPECT_EQ(std::vector<std::string>(), disc_contents::CompareTrees(Scratch("source"), Scratch("osirrox")));
  ASSERT_TRUE(disc_contents::ExtractWithBsdtar(m_image, Scratch("bsdtar")));
  EXPECT_EQ(std::vector<std::string>(), disc_contents::CompareTrees(Scratch("source"), Scratch("bsdtar")));
}

// Each file and folder keeps its modification time, to the second, in both trees; the disc records UTC,
// so a writer west of it (where some readers apply the offset twice) changes nothing.
TEST_F(WriteCommandTest, TimesOfFilesAndFoldersReachBothTrees) {
  struct Entry {
    const char* path;
    const char* utc;
    const char* date;  // as isoinfo shows it
  } entries[] = {
      {"old.txt", "2001-02-03 04:05:06", "Feb  3 2001"},           // a file, to its second
      {"noext", "1987-07-08 09:10:11", "Jul  8 1987"},             // a name without an extension
      {"folder/inner.txt", "2038-01-19 03:14:08", "Jan 19 2038"},  // past what 32 bits of seconds hold
      {"folder", "1999-12-31 23:59:59", "Dec 31 1999"},            // a folder, its time set after its
                                                                   // contents; a shifted hour shows
  };
  for (const Entry& e : entries)
    if (std::string(e.path) != "folder") WriteFile(Scratch("source") / e.path, e.path);
  for (const Entry& e : entries)
    ASSERT_TRUE(disc_contents::SetModificationTime(Scratch("source") / e.path, e.utc));
  platform::ProcessResult result = disc_contents::Run(
      {BinaryPath(), "/noheader", "/write", Scratch("source").string(), "V:"}, {Setting(), "TZ=WEST+5"});
  ASSERT_EQ(kCompleteWrite, result.out);

  std::map<std::string, std::string> source = disc_contents::ListTree(Scratch("source"));
  ASSERT_EQ(4u, source.size());
  // To the second: the trees as osirrox (each tree) and bsdtar extract them.
  ASSERT_TRUE(disc_contents::ExtractWithOsirrox(m_image, Scratch("joliet")));
  EXPECT_EQ(source, disc_contents::ListTree(Scratch("joliet")));
  ASSERT_EQ(0, disc_contents::Run({"/usr/bin/osirrox", "-joliet", "off", "-indev", m_image.string(),
                                   "-extract", "/", Scratch("iso 9660").string()})
                   .exitCode);
  EXPECT_EQ(source, WithPlainNames(disc_contents::ListTree(Scratch("iso 9660"))));
  ASSERT_TRUE(disc_contents::ExtractWithBsdtar(m_image, Scratch("bsdtar")));
  EXPECT_EQ(source, disc_contents::ListTree(Scratch("bsdtar")));
  // The records as they are, through isoinfo, which shows their dates.
  for (bool joliet : {true, false}) {
    std::map<std::string, std::string> listing = disc_contents::IsoinfoListing(m_image, joliet);
    if (!joliet) listing = WithPlainNames(listing);
    for (const Entry& e : entries) {
      const std::string path = e.path;
      EXPECT_EQ(
          path == "folder" ? std::string("d ") + e.date : "f " + std::to_string(path.size()) + " " + e.date,
          listing[path])
          << path << (joliet ? " (Joliet)" : " (ISO 9660)");
    }
  }
}

// Joliet holds the names as they are: no dot forced into a name without an extension and no version
// ";1", which readers would show or extract as part of the name. The ISO 9660 tree keeps its strict names.
TEST_F(WriteCommandTest, JolietNamesAreTheSourceNamesAndIsoNamesStayValid) {
  const std::set<std::string> names = {"Makefile", "README",       "archive.tar.gz",
                                       "v1.0",     "v1.0/LICENSE", "v1.0/notes.txt"};
  for (const std::string& name : names)
    if (name != "v1.0") WriteFile(Scratch("source") / name, name);
  ASSERT_EQ(kCompleteWrite, Run({"/noheader", "/write", Scratch("source").string(), "V:"}).out);

  EXPECT_EQ(names, Paths(disc_contents::Run({"/usr/bin/bsdtar", "-tf", m_image.string()}).out, "", ""));
  EXPECT_EQ(names, Paths(disc_contents::Run(
                             {"/usr/bin/osirrox", "-joliet", "on", "-indev", m_image.string(), "-find", "/"})
                             .out,
                         "/", "'"));
  EXPECT_EQ(names,
            Paths(disc_contents::Run({"/usr/bin/isoinfo", "-J", "-f", "-i", m_image.string()}).out, "/", ""));
  std::set<std::string> iso =
      Paths(disc_contents::Run({"/usr/bin/isoinfo", "-f", "-i", m_image.string()}).out, "/", "");
  ASSERT_EQ(names.size(), iso.size());
  const std::regex folder("[A-Z0-9_]+"), file("[A-Z0-9_]*\\.[A-Z0-9_]*;1");
  for (const std::string& path : iso) {
    std::string name = path.substr(path.rfind('/') + 1);
    bool isFolder = std::any_of(iso.begin(), iso.end(),
                                [&](const std::string& other) { return other.rfind(path + "/", 0) == 0; });
    EXPECT_TRUE(std::regex_match(name, isFolder ? folder : file)) << path;
  }
}

TEST_F(WriteCommandTest, WithoutAVolumeNameTheDiscIsNamedForTheDate) {
  WriteFile(Scratch("source") / "a.txt", "a");
  platform::ProcessResult result =
      disc_contents::Run({"/usr/bin/faketime", "2026-03-04 10:00:00", BinaryPath(), "/noheader", "/write",
                          Scratch("source").string(), "V:"},
                         {Setting()});
  EXPECT_EQ(kCompleteWrite, result.out);
  EXPECT_EQ("2026_3_4", disc_contents::VolumeId(m_image));
}

TEST_F(WriteCommandTest, TheRecorderAnswersToItsDriveNameAndItsPath) {
  WriteFile(Scratch("source") / "a.txt", "a");
  struct Case {
    std::string drive;
  } cases[] = {
      {"v:"},              // the drive name in any letter case
      {"V:\\"},            // with its backslash
      {m_image.string()},  // the image path itself
  };
  for (const Case& c : cases) {
    fs::remove(m_image);
    CommandResult result = Run({"/noheader", "/write", Scratch("source").string(), c.drive});
    EXPECT_EQ(kCompleteWrite, result.out) << c.drive;
  }
  CommandResult other = Run({"/noheader", "/write", Scratch("source").string(), "W:"});
  EXPECT_EQ("Fatal Error: (W:\\) is not a writeable drive\r\n", other.out);
  EXPECT_EQ(1, other.exitCode);
}

TEST_F(WriteCommandTest, ADiscThatHoldsDataIsRefusedAndKept) {
  WriteFile(Scratch("source") / "a.txt", "first");
  ASSERT_EQ(0, Run({"/noheader", "/write", Scratch("source").string(), "V:"}).exitCode);
  std::string first = ReadFile(m_image);
  WriteFile(Scratch("other") / "b.txt", "second");
  CommandResult result = Run({"/noheader", "/write", Scratch("other").string(), "V:"});
  EXPECT_EQ(std::string(kImageLines) + "-Burning media...\r\n" + kWriteFailed, result.out);
  EXPECT_EQ(1, result.exitCode);
  EXPECT_EQ(first, ReadFile(m_image));
}

// What an image file refuses, the console line being the system's, is said on standard error in one line
// that names the file, the sizes or the recorders.
TEST_F(WriteCommandTest, EachRefusalSaysWhyOnStandardError) {
  WriteFile(Scratch("source") / "a.txt", "a");
  WriteFile(Scratch("big") / "huge.bin", "");
  fs::resize_file(Scratch("big") / "huge.bin", 800ull * 1000 * 1000);  // sparse: more than a CD holds
  WriteFile(m_image, "a disc already");
  const std::string cd = Scratch("cd.iso").string(), rom = Scratch("rom.iso").string();
  m_extraRecorders = ";C:=" + cd + "#CD-R;R:=" + rom + "#DVD-ROM";
  const std::string burning = std::string(kImageLines) + "-Burning media...\r\n" + kWriteFailed;
  struct Case {
    std::vector<std::string> args;
    std::string out;
    std::string reason;
  } cases[] = {
      // An image file that holds a disc: its size, and what empties it.
      {{"/write", Scratch("source").string(), "V:"},
       burning,
       m_image.string() + " already holds a disc (14 bytes): /erase empties it for a new one"},
      // More than the medium holds: both sizes.
      {{"/write", Scratch("big").string(), "C:"},
       "-Creating File System.\r\n-Setting volume label.\r\n-Chose media type: CD-R\r\n"
       "-Adding files from the source folder to our burn task...\r\n"
       "Fatal Error: Too many files. Exceeds size of disk\r\n" +
           std::string(kWriteFailed),
       "the image takes at least 390659 blocks of 2 KiB (763.0 MiB), more than the medium holds: "
       "359847 blocks of 2 KiB (702.8 MiB)"},
      // Pressed media are not written, nor a CD-R erased.
      {{"/write", Scratch("source").string(), "R:"},
       "-Creating File System.\r\n-Setting volume label.\r\n-Chose media type: DVD ROM\r\n"
       "-Adding files from the source folder to our burn task...\r\n-Burning media...\r\n" +
           std::string(kWriteFailed),
       rom +
           " (#DVD-ROM) stands in for pressed media, which cannot be written: name a recordable medium after "
           "its \"#\""},
      {{"/erase", "C:"},
       "-erasing the disk\r\nFatal Error: The current media type is unsupported",
       cd +
           " (#CD-R) stands in for media that cannot be erased; rewritable ones can: CD-RW, DVD-RAM, DVD+RW, "
           "DVD-RW, DISK, DVD+RW-DL, HD-DVD-RAM, BD-RE"},
      // A drive name no recorder answers to: the names that would have worked.
      {{"/eject", "W:"},
       "Fatal Error: (W:\\) is not a writeable drive\r\n",
       "no recorder answers to W:\\; the recorders answer to " + m_image.string() + "\\ or V:\\; " + cd +
           "\\ or C:\\; " + rom + "\\ or R:\\"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args.back());
    std::vector<std::string> args{BinaryPath(), "/noheader"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    platform::ProcessResult result = disc_contents::Run(args, {Setting()});
    EXPECT_EQ(c.out, result.out);
    EXPECT_EQ(1, result.exitCode);
    EXPECT_EQ("morvadyn: " + c.reason + "\n", result.err);
  }
  EXPECT_EQ("a disc already", ReadFile(m_image));
  EXPECT_TRUE(HoldsNoDisc(cd));
  EXPECT_TRUE(HoldsNoDisc(rom));
}

TEST_F(WriteCommandTest, EraseThenRewrite) {
  WriteFile(Scratch("source") / "a.txt", "first");
  ASSERT_EQ(0, Run({"/noheader", "/write", Scratch("source").string(), "V:"}).exitCode);
  CommandResult erase = Run({"/noheader", "/erase", "V:"});
  EXPECT_EQ("-erasing the disk\r\n-erase complete\r\n", erase.out);
  EXPECT_EQ(0, erase.exitCode);
  EXPECT_EQ(0u, fs::file_size(m_image));
  WriteFile(Scratch("second") / "b.txt", "second");
  ASSERT_EQ(kCompleteWrite, Run({"/noheader", "/write", Scratch("second").string(), "V:"}).out);
  ASSERT_TRUE(disc_contents::ExtractWithOsirrox(m_image, Scratch("out")));
  EXPECT_EQ(std::vector<std::string>(), disc_contents::CompareTrees(Scratch("second"), Scratch("out")));
}

TEST_F(WriteCommandTest, AddTreeFailuresShowTheirReason) {
  WriteFile(Scratch("big") / "huge.bin", "");
  fs::resize_file(Scratch("big") / "huge.bin", 800ull * 1000 * 1000);  // sparse: more than a CD holds
  WriteFile(Scratch("loop") / "inner" / "a.txt", "x");
  fs::create_directory_symlink(Scratch("loop"), Scratch("loop") / "inner" / "back to the top");
  m_extraRecorders = ";C:=" + Scratch("cd.iso").string() + "#CD-R";
  struct Case {
    std::string source;
    std::string drive;
    std::string mediaLine;
    std::string reason;
  } cases[] = {
      {Scratch("missing").string(), "V:", "random-access writes", "Directory not found"},
      {Scratch("big").string(), "C:", "CD-R", "Too many files. Exceeds size of disk"},
      {Scratch("loop").string(), "V:", "random-access writes", "Directories nested too deep"},
  };
  for (const Case& c : cases) {
    CommandResult result = Run({"/noheader", "/write", c.source, c.drive});
    EXPECT_EQ("-Creating File System.\r\n-Setting volume label.\r\n-Chose media type: " + c.mediaLine +
                  "\r\n-Adding files from the source folder to our burn task...\r\nFatal Error: " + c.reason +
                  "\r\n" + kWriteFailed,
              result.out)
        << c.source;
    EXPECT_EQ(1, result.exitCode);
  }
  EXPECT_TRUE(HoldsNoDisc(m_image));
  EXPECT_TRUE(HoldsNoDisc(Scratch("cd.iso")));
}

// Root reads everything, so the unreadable cases run as the unprivileged user "nobody".
TEST_F(WriteCommandTest, UnreadableFoldersAndFilesShowTheirReason) {
  if (!IsRoot()) GTEST_SKIP() << "needs root to become nobody";
  WriteFile(Scratch("folder") / "locked" / "f.txt", "x");
  WriteFile(Scratch("files") / "secret.txt", "x");
  std::vector<std::string> command = AsNobody();
  fs::permissions(Scratch("folder") / "locked", fs::perms::owner_all);
  fs::permissions(Scratch("files") / "secret.txt", fs::perms::owner_read);
  for (const char* source : {"folder", "files"}) {
    std::vector<std::string> args = command;
    args.insert(args.end(), {"/noheader", "/write", Scratch(source).string(), "V:"});
    platform::ProcessResult result = disc_contents::Run(args, {Setting()});
    EXPECT_EQ(std::string(kImageLines) + "Fatal Error: Directory read access denied\r\n" + kWriteFailed,
              result.out)
        << source;
    EXPECT_EQ(1, result.exitCode);
  }
}

TEST_F(WriteCommandTest, AFileThatVanishesDuringTheWriteFailsItAndEmptiesTheImage) {
  MakeSlowSource(Scratch("source"));
  // The write is stopped once it has begun, the last file removed, and the write let go on.
  platform::ProcessResult result =
      Shell("\"$M\" /noheader /write \"$SCRATCH/source\" V: > \"$SCRATCH/out\" & pid=$!\n" +
            std::string(kUntilWriting) +
            "kill -STOP $pid; rm \"$SCRATCH/source/z read last.txt\"; kill -CONT $pid\n"
            "wait $pid; echo $?");
  EXPECT_EQ("1\n", result.out);
  EXPECT_EQ(std::string(kImageLines) + "-Burning media...\r\n" + kWriteFailed, ReadFile(Scratch("out")));
  EXPECT_TRUE(HoldsNoDisc(m_image));
}

// A medium the setting does not know refuses the setting before anything is made: the write and the
// erase stop at the recorder lookup, the reason goes to standard error with the names it knows.
TEST_F(WriteCommandTest, AnUnknownMediumRefusesTheSetting) {
  WriteFile(Scratch("source") / "a.txt", "a");
  const std::string refused =
      "Fatal Error: Could not init the DVD/CD Burning subsystem: Could not init IDiscMaster2 - Error: "
      "-2147024809\r\n";
  struct Case {
    std::string suffix;
    std::string medium;  // as the reason names it
  } cases[] = {
      {"#CDR", "CDR"},                 // a misspelt name
      {"#FOO", "FOO"},                 //
      {"#20", "20"},                   // past the last number
      {"#", ""},                       // no name after the hash
      {"#b.iso", "b.iso"},             // a "#" in the file name with no medium after it
      {"#CD-R#DVD+RW-D", "DVD+RW-D"},  // the last hash counts
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.suffix);
    m_extraRecorders = ";C:=" + Scratch("cd.iso").string() + c.suffix;
    for (const std::vector<std::string>& command :
         {std::vector<std::string>{"/write", Scratch("source").string(), "C:"},
          std::vector<std::string>{"/erase", "V:"}}) {
      std::vector<std::string> args{BinaryPath(), "/noheader"};
      args.insert(args.end(), command.begin(), command.end());
      platform::ProcessResult result = disc_contents::Run(args, {Setting()});
      EXPECT_EQ(refused, result.out);
      EXPECT_EQ(1, result.exitCode);
      EXPECT_EQ(1, std::count(result.err.begin(), result.err.end(), '\n')) << result.err;
      EXPECT_NE(std::string::npos, result.err.find("unknown medium \"" + c.medium + "\"")) << result.err;
      EXPECT_NE(std::string::npos, result.err.find("CD-ROM, CD-R, CD-RW, DVD-ROM")) << result.err;
    }
    EXPECT_EQ((std::vector<std::string>{"source"}), Entries(m_scratch.Path()));
  }
}

TEST_F(WriteCommandTest, WithoutRecordersDiscoveryFails) {
  CommandResult result =
      RunBinary({"/noheader", "/write", Scratch("source").string(), "V:"}, {"MORVADYN_RECORDERS="});
  if (result.out.find("not a writeable drive") != std::string::npos)
    GTEST_SKIP() << "this machine has a drive";
  EXPECT_EQ(
      "Fatal Error: Could not init the DVD/CD Burning subsystem: There are no detected drives that are "
      "writeable\r\n",
      result.out);
  EXPECT_EQ(1, result.exitCode);
}

}  // namespace
}  // namespace e2e
