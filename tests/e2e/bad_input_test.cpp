// Bad input and faults met by a write of the built binary: each case ends with its exact lines and exit code,
// the source tree untouched, the image a complete disc or empty, and the recorder free for the next command.
#include <gtest/gtest.h>

#include <functional>

#include "tests/e2e/e2e_fixture.h"

namespace e2e {
namespace {

using disc_contents::ReadFile;
using disc_contents::WriteFile;

enum class Disc { kEmpty, kComplete };

std::string AddFailed(const std::string& reason) {
  return std::string(kImageLines) + "Fatal Error: " + reason + "\r\n" + kWriteFailed;
}

const std::string kBurnFailed = std::string(kImageLines) + "-Burning media...\r\n" + kWriteFailed;

class BadInputTest : public BinaryTest {
 protected:
  BadInputTest() {
    WriteFile(Scratch("small") / "small.txt", "small");
    m_extraRecorders =
        ";F:=" + Scratch("a folder").string() + ";R:=" + Scratch("read-only").string() + "/disc.iso";
    fs::create_directories(Scratch("a folder"));
    fs::create_directories(Scratch("read-only"));
    fs::permissions(Scratch("read-only"), fs::perms::owner_read | fs::perms::owner_exec |
                                              fs::perms::group_read | fs::perms::group_exec |
                                              fs::perms::others_read | fs::perms::others_exec);
  }

  /// The image is a disc that an independent reader reads back equal to source, but for the names left out;
  /// or it is empty (or was never made).
  void ExpectDisc(Disc disc, const fs::path& image, const fs::path& source,
                  const std::vector<std::string>& leftOut = {}) {
    if (disc == Disc::kEmpty) {
      EXPECT_TRUE(!fs::exists(image) || fs::file_size(image) == 0) << image;
      return;
    }
    fs::path readBack = Scratch("read back " + std::to_string(m_readBacks++));
    ASSERT_TRUE(disc_contents::ExtractWithOsirrox(image, readBack));
    std::vector<std::string> missing;
    for (const std::string& name : leftOut) missing.push_back("missing: " + name);
    EXPECT_EQ(missing, disc_contents::CompareTrees(source, readBack));
  }

  /// The recorder is free: it takes a write (after an erase if it
  /// holds a disc).
  void ExpectRecorderFree(const std::string& drive, const fs::path& target) {
    if (fs::exists(target) && fs::file_size(target) > 0) {
      EXPECT_EQ("-erasing the disk\r\n-erase complete\r\n", Run({"/noheader", "/erase", drive}).out);
    }
    EXPECT_EQ(kCompleteWrite, Run({"/noheader", "/write", Scratch("small").string(), drive}).out) << drive;
    fs::remove(target);
  }

  int m_readBacks = 0;
};

TEST_F(BadInputTest, EachBadSourceOrDriveEndsCleanly) {
  const bool root = IsRoot();
  const std::string sourceNotUtf8 = (m_scratch.Path() / "source \xff\xfe").string();
  struct Case {
    std::string name;                           // shown on failure
    std::function<void(const fs::path&)> make;  // makes the source tree at the path given
    std::string source;              // the source argument, made at Scratch(source) unless absolute
    std::vector<std::string> drive;  // the arguments after the source
    bool asNobody;
    std::string lines;
    int exitCode;
    Disc disc;
    std::vector<std::string> leftOut;  // names of the source that the disc rightly does not hold
    // What standard error tells of the source tree: its path ($SOURCE for the source) and the reason. Nothing
    // at all after a complete write unless it names something.
    std::vector<std::string> err = {};
  } cases[] = {
      {"missing source",
       [](const fs::path&) {},
       "missing",
       {"V:"},
       false,
       AddFailed("Directory not found"),
       1,
       Disc::kEmpty,
       {},
       {"$SOURCE: No such file or directory"}},
      // A file is a disc image: one that is none is refused before anything is built.
      {"source is a file",
       [](const fs::path& p) { WriteFile(p, "x"); },
       "a file",
       {"V:"},
       false,
       kWriteFailed,
       1,
       Disc::kEmpty,
       {},
       {"$SOURCE is no disc image: its size is not a multiple of 2048 bytes"}},
      // Read as nobody, for whom a folder of root's with mode 0700 is closed.
      {"source unreadable",
       [](const fs::path& p) {
         WriteFile(p / "f.txt", "x");
         fs::permissions(p, fs::perms::owner_all);
       },
       "closed",
       {"V:"},
       true,
       AddFailed("Directory read access denied"),
       1,
       Disc::kEmpty,
       {},
       {"$SOURCE: Permission denied"}},
      {"a file unreadable inside",
       [](const fs::path& p) {
         WriteFile(p / "open.txt", "x");
         WriteFile(p / "secret.txt", "x");
         fs::permissions(p / "secret.txt", fs::perms::owner_read | fs::perms::owner_write);
       },
       "with a secret",
       {"V:"},
       true,
       AddFailed("Directory read access denied"),
       1,
       Disc::kEmpty,
       {},
       {"$SOURCE/secret.txt: Permission denied"}},
      {"loop of links",
       [](const fs::path& p) {
         WriteFile(p / "inner" / "a.txt", "x");
         fs::create_directory_symlink(p, p / "inner" / "back to the top");
       },
       "loop",
       {"V:"},
       false,
       AddFailed("Directories nested too deep"),
       1,
       Disc::kEmpty,
       {},
       {"$SOURCE/inner/back to the top: it leads back to $SOURCE, a folder above it"}},
      // Fifos and sockets hold no data and are left out, each with a line; the write must not block on the
      // fifo.
      {"fifo and socket",
       [](const fs::path& p) {
         WriteFile(p / "data.txt", "data");
         disc_contents::Run({"/usr/bin/mkfifo", (p / "a fifo").string()});
         disc_contents::Run({"/usr/bin/perl", "-MIO::Socket::UNIX", "-e",
                             "IO::Socket::UNIX->new(Local => $ARGV[0], Listen => 1) or die",
                             (p / "a socket").string()});
       },
       "specials",
       {"V:"},
       false,
       kCompleteWrite,
       0,
       Disc::kComplete,
       {"a fifo", "a socket"},
       {"$SOURCE/a fifo: left out: a fifo, which holds no data",
        "$SOURCE/a socket: left out: a socket, which holds no data"}},
      {"empty folder",
       [](const fs::path& p) { fs::create_directories(p); },
       "empty",
       {"V:"},
       false,
       kCompleteWrite,
       0,
       Disc::kComplete,
       {}},
      {"100 levels of folders",
       [](const fs::path& p) {
         fs::path deep = p;
         for (int level = 1; level <= 100; ++level) deep /= "level" + std::to_string(level);
         WriteFile(deep / "bottom.txt", "at the bottom");
       },
       "deep",
       {"V:"},
       false,
       kCompleteWrite,
       0,
       Disc::kComplete,
       {}},
      {"250-byte name",
       [](const fs::path& p) { WriteFile(p / std::string(250, 'n'), "x"); },
       "long name",
       {"V:"},
       false,
       AddFailed("Invalid Path"),
       1,
       Disc::kEmpty,
       {},
       {"$SOURCE/nnn", ": the name is 250 characters long; Joliet holds 103"}},
      {"name not UTF-8",
       [](const fs::path& p) { WriteFile(p / "Latin-1 caf\xe9.txt", "x"); },
       "latin-1",
       {"V:"},
       false,
       AddFailed("Invalid Path"),
       1,
       Disc::kEmpty,
       {},
       {"$SOURCE/Latin-1 caf\\xe9.txt: the name is not valid UTF-8"}},
      // Forms a loose decoder takes for characters, and libisofs then turns into "_" byte by byte: "o/" with
      // its "/" two bytes long, an encoded surrogate, a value past U+10FFFF.
      {"overlong name",
       [](const fs::path& p) {
         WriteFile(p / "o\xC0\xAF", "overlong");
         WriteFile(p / "o\xC0\xAE", "another");
       },
       "overlong",
       {"V:"},
       false,
       AddFailed("Invalid Path"),
       1,
       Disc::kEmpty,
       {},
       {"$SOURCE/o\\xc0\\xaf: the name is not valid UTF-8",
        "$SOURCE/o\\xc0\\xae: the name is not valid UTF-8"}},
      {"surrogate in a folder name",
       [](const fs::path& p) { WriteFile(p / "fine" / "half \xED\xB0\x80" / "a.txt", "x"); },
       "surrogate",
       {"V:"},
       false,
       AddFailed("Invalid Path"),
       1,
       Disc::kEmpty,
       {},
       {"$SOURCE/fine/half ", ": the name is not valid UTF-8"}},
      {"name past U+10FFFF",
       [](const fs::path& p) { WriteFile(p / "far \xF4\x90\x80\x80.txt", "x"); },
       "past unicode",
       {"V:"},
       false,
       AddFailed("Invalid Path"),
       1,
       Disc::kEmpty,
       {},
       {"$SOURCE/far ", ": the name is not valid UTF-8"}},
      // A control character becomes "_" on Joliet, as ";" does: libisofs would rename each pair.
      {"names libisofs would rename",
       [](const fs::path& p) {
         WriteFile(p / "ok.txt", "x");
         WriteFile(p / "sub" / "line\x0b.txt", "vertical tab");
         WriteFile(p / "sub" / "line_.txt", "underscore");
       },
       "renamed",
       {"V:"},
       false,
       AddFailed("Duplicate Name"),
       1,
       Disc::kEmpty,
       {},
       {"$SOURCE/sub/line", ": both would show as \"line_.txt\" on the disc"}},
      // Joliet has no * or ?: libisofs would rename both files, and neither name would be on the disc.
      {"names Joliet makes equal",
       [](const fs::path& p) {
         WriteFile(p / "what*.txt", "star");
         WriteFile(p / "what?.txt", "question");
       },
       "joliet equal",
       {"V:"},
       false,
       AddFailed("Duplicate Name"),
       1,
       Disc::kEmpty,
       {},
       {"$SOURCE/what", ": both would show as \"what_.txt\" on the disc"}},
      // Readers drop a name's closing dots, so these two would show as one.
      {"names readers make equal",
       [](const fs::path& p) {
         WriteFile(p / "report", "plain");
         WriteFile(p / "report.", "dotted");
       },
       "dots",
       {"V:"},
       false,
       AddFailed("Duplicate Name"),
       1,
       Disc::kEmpty,
       {},
       {"$SOURCE/report", ": both would show as \"report\" on the disc"}},
      // Letter case is not folded: both names are kept, as Linux readers show them.
      {"names differing in case",
       [](const fs::path& p) {
         WriteFile(p / "Notes.txt", "upper");
         WriteFile(p / "notes.txt", "lower");
       },
       "case",
       {"V:"},
       false,
       kCompleteWrite,
       0,
       Disc::kComplete,
       {}},
      // A file of the system's own making that says it is empty and is not.
      {"a link into /proc",
       [](const fs::path& p) {
         // The image is generated ahead of the write only as far as its ring buffer reaches: a big first
         // file keeps the generator from opening the link before the write.
         WriteFile(p / "a big first file.bin", "");
         fs::resize_file(p / "a big first file.bin", 64ull << 20);
         fs::create_symlink("/proc/cpuinfo", p / "cpuinfo");
       },
       "proc",
       {"V:"},
       false,
       kBurnFailed,
       1,
       Disc::kEmpty,
       {},
       {"$SOURCE/cpuinfo: it was empty when the image was laid out and holds data now"}},
      // The shell makes ~ the home folder only outside quotes: '~/photos' is a folder named ~.
      {"a quoted ~",
       [](const fs::path&) {},
       "~/photos",
       {"V:"},
       false,
       AddFailed("Directory not found"),
       1,
       Disc::kEmpty,
       {},
       {"/~: No such file or directory (a ~ in quotes is not the home folder)"}},
      // The path arrives as UTF-16: its malformed bytes would become U+FFFD and name another folder, here
      // one that exists.
      {"source path not UTF-8",
       [](const fs::path& p) {
         WriteFile(p / "a.txt", "x");
         WriteFile(p.parent_path() / "source \xef\xbf\xbd\xef\xbf\xbd" / "impostor.txt", "x");
       },
       sourceNotUtf8,
       {"V:"},
       false,
       "Fatal Error: Argument 3 is not valid UTF-8 text\r\n",
       1,
       Disc::kEmpty,
       {}},
      // The check of arguments is the one names inside the source pass: an overlong "/" in the path.
      {"source path overlong",
       [](const fs::path& p) { WriteFile(p / "a.txt", "x"); },
       (m_scratch.Path() / "over\xC0\xAFlong").string(),
       {"V:"},
       false,
       "Fatal Error: Argument 3 is not valid UTF-8 text\r\n",
       1,
       Disc::kEmpty,
       {}},
      {"drive is a folder",
       [](const fs::path& p) { WriteFile(p / "a.txt", "x"); },
       "to a folder",
       {m_scratch.Path().string()},
       false,
       "Fatal Error: (" + m_scratch.Path().string() + "\\) is not a writeable drive\r\n",
       1,
       Disc::kEmpty,
       {}},
      {"drive is an unknown path",
       [](const fs::path& p) { WriteFile(p / "a.txt", "x"); },
       "to nowhere",
       {"/no/such/disc.iso"},
       false,
       "Fatal Error: (/no/such/disc.iso\\) is not a writeable drive\r\n",
       1,
       Disc::kEmpty,
       {}},
      {"drive is empty",
       [](const fs::path& p) { WriteFile(p / "a.txt", "x"); },
       "to empty",
       {""},
       false,
       "-Fatal Error: No drive specified\r\n",
       1,
       Disc::kEmpty,
       {}},
      {"no drive",
       [](const fs::path& p) { WriteFile(p / "a.txt", "x"); },
       "to none",
       {},
       false,
       "-Fatal Error: No drive specified\r\n",
       1,
       Disc::kEmpty,
       {}},
      // A recorder whose image path is a folder holds no disc that can be written.
      // Refused before an image is built, with the reason on standard error.
      {"recorder is a folder",
       [](const fs::path& p) { WriteFile(p / "a.txt", "x"); },
       "to F",
       {"F:"},
       false,
       kWriteFailed,
       1,
       Disc::kEmpty,
       {}},
      {"image in a read-only folder",
       [](const fs::path& p) { WriteFile(p / "a.txt", "x"); },
       "to R",
       {"R:"},
       true,
       kBurnFailed,
       1,
       Disc::kEmpty,
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.asNobody && !root) {
      std::printf("skipped (needs root to become nobody): %s\n", c.name.c_str());
      continue;
    }
    fs::path source = fs::path(c.source).is_absolute() ? fs::path(c.source) : Scratch(c.source);
    c.make(source);
    std::map<std::string, std::string> before = Snapshot(source);
    std::vector<std::string> args = c.asNobody ? AsNobody() : std::vector<std::string>{BinaryPath()};
    args.insert(args.end(), {"/noheader", "/write", source.string()});
    args.insert(args.end(), c.drive.begin(), c.drive.end());
    platform::ProcessResult result = disc_contents::Run(args, {Setting()});
    EXPECT_EQ(c.lines, result.out);
    EXPECT_EQ(c.exitCode, result.exitCode);
    if (c.lines == kCompleteWrite && c.err.empty()) {
      EXPECT_EQ("", result.err);
    }
    for (std::string fragment : c.err) {
      for (size_t at = fragment.find("$SOURCE"); at != std::string::npos; at = fragment.find("$SOURCE"))
        fragment.replace(at, 7, source.string());
      EXPECT_NE(std::string::npos, result.err.find(fragment)) << fragment << "\n" << result.err;
    }
    std::printf("%-28s exit %d: %s", c.name.c_str(), result.exitCode, result.out.c_str());
    EXPECT_EQ(before, Snapshot(source));
    ExpectDisc(c.disc, m_image, source, c.leftOut);
    ExpectDisc(Disc::kEmpty, Scratch("read-only") / "disc.iso", source);
    ExpectRecorderFree("V:", m_image);
  }
  ExpectRecorderFree("R:", Scratch("read-only") / "disc.iso");
}

// A file of 5 GiB (more than ISO 9660 holds in one extent) is written whole: read back through bsdtar and
// compared with the source byte for byte, marks placed at its start, around 4 GiB and at its end.
TEST_F(BadInputTest, AFileOfFiveGibibytesReadsBackWhole) {
  const uintmax_t size = 5ull << 30;
  WriteFile(Scratch("huge") / "small.txt", "beside the big one");
  fs::path big = Scratch("huge") / "five.bin";
  WriteFile(big, "");
  fs::resize_file(big, size);
  {
    std::fstream out(big, std::ios::binary | std::ios::in | std::ios::out);
    for (uintmax_t at : {uintmax_t(0), uintmax_t((4ull << 30) - 3), size - 5}) {
      out.seekp(static_cast<std::streamoff>(at));
      out << "mark!";
    }
  }
  std::map<std::string, std::string> before = Snapshot(Scratch("huge"));
  CommandResult result = Run({"/noheader", "/write", Scratch("huge").string(), "V:"});
  EXPECT_EQ(kCompleteWrite, result.out);
  EXPECT_EQ(0, result.exitCode);
  EXPECT_EQ(before, Snapshot(Scratch("huge")));
  platform::ProcessResult listing = disc_contents::Run({"/usr/bin/bsdtar", "-tvf", m_image.string()});
  EXPECT_NE(std::string::npos, listing.out.find(" 5368709120 ")) << listing.out;
  platform::ProcessResult compared =
      Shell("/usr/bin/bsdtar -xOf \"$IMAGE\" five.bin | cmp - \"$SCRATCH/huge/five.bin\" && echo same");
  EXPECT_EQ("same\n", compared.out) << compared.err;
  fs::remove(m_image);
  ExpectRecorderFree("V:", m_image);
}

// Read as nobody, the last file is made unreadable once the write has begun: the write fails and the image
// is emptied.
TEST_F(BadInputTest, AFileThatBecomesUnreadableDuringTheWriteFailsIt) {
  if (!IsRoot()) GTEST_SKIP() << "needs root to become nobody";
  MakeSlowSource(Scratch("source"));
  std::vector<std::string> nobody = AsNobody();
  std::string command;
  for (const std::string& word : nobody) command += "'" + word + "' ";
  std::map<std::string, std::string> before = Snapshot(Scratch("source"));
  platform::ProcessResult result =
      Shell(command + "/noheader /write \"$SCRATCH/source\" V: > \"$SCRATCH/out\" & pid=$!\n" +
            std::string(kUntilWriting) +
            "kill -STOP $pid; chmod 000 \"$SCRATCH/source/z read last.txt\"; kill -CONT $pid\n"
            "wait $pid; echo $?\n"
            "chmod 644 \"$SCRATCH/source/z read last.txt\"");
  EXPECT_EQ("1\n", result.out);
  EXPECT_EQ(kBurnFailed, ReadFile(Scratch("out")));
  EXPECT_EQ(before, Snapshot(Scratch("source")));
  ExpectDisc(Disc::kEmpty, m_image, Scratch("source"));
  ExpectRecorderFree("V:", m_image);
}

// Room for the image is checked before its first byte (a write used to fill the disk, and only then fail):
// against the file size limit (ulimit -f) and the free space of a small disk (a tmpfs of 4 MiB where
// mounting works; a bounded disk, so that a write without the check fails without filling the machine's).
// Both sizes go to standard error, and the image file the write made is gone again.
TEST_F(BadInputTest, RoomIsCheckedBeforeTheFirstByte) {
  WriteFile(Scratch("source") / "random.bin", disc_contents::RandomBytes(8 << 20, 7));
  fs::create_directories(Scratch("small disk"));
  bool mounted = IsRoot() && disc_contents::Run({"/bin/mount", "-t", "tmpfs", "-o", "size=4m", "tmpfs",
                                                 Scratch("small disk").string()})
                                     .exitCode == 0;
  m_extraRecorders = ";S:=" + Scratch("small disk").string() + "/disc.iso";
  struct Case {
    std::string name;
    std::string limit;  // shell lines before the write
    std::string source;
    std::string drive;
    fs::path image;
    std::string reason;
  } cases[] = {
      // SIGXFSZ ignored, so that a write past the limit would see EFBIG; the shell counts 512-byte blocks
      {"file size limit", "trap '' XFSZ; ulimit -f 4096; ", "source", "V:", m_image,
       "more than the file size limit (ulimit -f) of 2.1 MB (2097152 bytes)"},
      {"small disk", "", "source", "S:", Scratch("small disk") / "disc.iso",
       "free on the file system that holds it"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.drive == "S:" && !mounted) {
      std::printf("skipped: a tmpfs cannot be mounted here\n");
      continue;
    }
    std::map<std::string, std::string> before = Snapshot(Scratch(c.source));
    platform::ProcessResult result =
        Shell(c.limit + "\"$M\" /noheader /write \"$SCRATCH/" + c.source + "\" " + c.drive + "; echo $?");
    EXPECT_EQ(kBurnFailed + "1\n", result.out);
    EXPECT_NE(std::string::npos, result.err.find(c.image.string() + ": the image needs ")) << result.err;
    EXPECT_NE(std::string::npos, result.err.find(c.reason)) << result.err;
    EXPECT_FALSE(fs::exists(c.image));
    EXPECT_EQ(before, Snapshot(Scratch(c.source)));
  }
  if (mounted) {
    EXPECT_EQ(0, disc_contents::Run({"/bin/umount", Scratch("small disk").string()}).exitCode);
  }
  ExpectRecorderFree("V:", m_image);
}

// A write that fails leaves no image file where there was none (a mistyped source, a medium refused); one
// that was there, empty, stays.
TEST_F(BadInputTest, AFailedWriteLeavesNoImageItMade) {
  m_extraRecorders = ";R:=" + Scratch("rom.iso").string() + "#DVD-ROM";
  struct Case {
    std::string name;
    std::string source;
    std::string drive;
    fs::path image;
    std::string lines;
  } cases[] = {
      {"mistyped source", "smal", "V:", m_image, AddFailed("Directory not found")},
      {"a medium that cannot be written", "small", "R:", Scratch("rom.iso"),
       "-Creating File System.\r\n-Setting volume label.\r\n-Chose media type: DVD ROM\r\n"
       "-Adding files from the source folder to our burn task...\r\n-Burning media...\r\n" +
           std::string(kWriteFailed)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (bool existed : {false, true}) {
      if (existed) WriteFile(c.image, "");
      CommandResult result = Run({"/noheader", "/write", Scratch(c.source).string(), c.drive});
      EXPECT_EQ(c.lines, result.out);
      EXPECT_EQ(existed, fs::exists(c.image)) << "existed before: " << existed;
      if (existed) fs::remove(c.image);
    }
  }
}

// The image a failed write made is removed only while its name still leads to it: a file put at the path
// since (here by root itself, the only one who may in root's folder) stays, and the write's own file,
// renamed, is emptied.
TEST_F(BadInputTest, AnImageIsRemovedOnlyWhileItsNameLeadsToIt) {
  MakeSlowSource(Scratch("source"));
  platform::ProcessResult result =
      Shell("\"$M\" /noheader /write \"$SCRATCH/source\" V: > \"$SCRATCH/out\" & pid=$!\n" +
            std::string(kUntilWriting) +
            "kill -STOP $pid; mv \"$IMAGE\" \"$IMAGE.moved\"; echo another > \"$IMAGE\"\n"
            "rm \"$SCRATCH/source/z read last.txt\"; kill -CONT $pid\n"
            "wait $pid; echo $?");
  EXPECT_EQ("1\n", result.out);
  EXPECT_EQ(kBurnFailed, ReadFile(Scratch("out")));
  EXPECT_EQ("another\n", ReadFile(m_image));
  EXPECT_EQ(0u, fs::file_size(m_image.string() + ".moved"));
}

// Two writers started together: one writes its disc, the other is told the recorder is taken.
TEST_F(BadInputTest, TwoWritersAtOnceMakeOneDisc) {
  for (const char* name : {"one", "two"}) {
    WriteFile(Scratch(name) / (std::string(name) + ".txt"), name);
    WriteFile(Scratch(name) / "padding.bin", "");
    fs::resize_file(Scratch(name) / "padding.bin", 64ull << 20);
  }
  std::string winner = RaceTwoWriters("V:", "V:");
  ASSERT_NE("", winner);
  std::string loser = winner == "one" ? "two" : "one";
  EXPECT_EQ(kCompleteWrite, ReadFile(Scratch("out " + winner)));
  EXPECT_EQ("Fatal Error: morvadyn has a lock on the drive\r\n" + std::string(kWriteFailed),
            ReadFile(Scratch("out " + loser)));
  ExpectDisc(Disc::kComplete, m_image, Scratch(winner));
  ExpectRecorderFree("V:", m_image);
}

}  // namespace
}  // namespace e2e
