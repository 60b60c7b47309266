// A newcomer's backup and restore: a folder as people have one (old times, names without extensions, a
// link, an empty folder, a file over 4 GiB) written to an image file, then read back by every reader at
// hand and compared with the source: names, sizes, bytes and modification times.
#include <gtest/gtest.h>

#include <fstream>

#include "tests/e2e/e2e_fixture.h"

namespace e2e {
namespace {

using disc_contents::ReadFile;
using disc_contents::WriteFile;

using RoundTripTest = BinaryTest;

// Writes text at offset of an existing file.
void Poke(const fs::path& path, uint64_t offset, const std::string& text) {
  std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
  file.seekp(static_cast<std::streamoff>(offset));
  file << text;
}

TEST_F(RoundTripTest, WhatReadersRestoreIsTheSourceFolder) {
  const fs::path source = Scratch("home");
  WriteFile(source / "README", "read me first\n");
  WriteFile(source / "Makefile", "all:\n\ttrue\n");
  WriteFile(source / "notes.txt", disc_contents::RandomBytes(10000, 5));
  WriteFile(source / "src" / "main.c", "int main(void) { return 0; }\n");
  WriteFile(source / "src" / "LICENSE", disc_contents::RandomBytes(2048 * 3, 6));
  fs::create_directories(source / "empty folder");
  fs::create_symlink("notes.txt", source / "link to notes");
  // Past 4 GiB, sparse in the source; marks at its start, across the 4 GiB boundary and at its end show a
  // part that is lost or misplaced.
  const uint64_t bigSize = (4ull << 30) + 4103;
  WriteFile(source / "video" / "big.mkv", "");
  fs::resize_file(source / "video" / "big.mkv", bigSize);
  Poke(source / "video" / "big.mkv", 0, "start");
  Poke(source / "video" / "big.mkv", (4ull << 30) - 3, "across");
  Poke(source / "video" / "big.mkv", bigSize - 3, "end");
  struct Time {
    const char* path;
    const char* utc;
  } times[] = {
      {"README", "2003-04-05 06:07:08"},
      {"Makefile", "1996-10-11 12:13:14"},
      {"notes.txt", "2011-11-11 11:11:11"},
      {"link to notes", "2020-02-02 02:02:02"},  // the link itself: the disc holds what it leads to
      {"src/main.c", "2008-08-08 20:08:08"},
      {"src/LICENSE", "1991-01-01 00:00:01"},
      {"src", "2009-09-09 09:09:09"},  // folders after what is in them
      {"empty folder", "2001-01-01 01:01:01"},
      {"video/big.mkv", "2015-05-15 15:15:15"},
      {"video", "2016-06-16 16:16:16"},
  };
  for (const Time& t : times) ASSERT_TRUE(disc_contents::SetModificationTime(source / t.path, t.utc));

  CommandResult write = Run({"/noheader", "/write", source.string(), "V:", "/vol", "Home", "/finalize"});
  ASSERT_EQ(kCompleteWrite, write.out);
  ASSERT_EQ(0, write.exitCode);

  // Links followed: the link is a file with the bytes and the time of the one it leads to.
  const std::map<std::string, std::string> expected = disc_contents::ListTree(source);
  ASSERT_EQ(10u, expected.size());
  ASSERT_EQ(expected.at("notes.txt"), expected.at("link to notes"));

  // osirrox and bsdtar restore the whole disc (the big file sparse, so it costs no disk), with the times.
  struct Reader {
    const char* name;
    std::vector<std::string> extract;
  } readers[] = {
      {"osirrox",
       {"/usr/bin/osirrox", "-osirrox", "sparse=1m", "-joliet", "on", "-indev", m_image.string(), "-extract",
        "/", Scratch("osirrox").string()}},
      {"bsdtar", {"/usr/bin/bsdtar", "-S", "-xf", m_image.string(), "-C", Scratch("bsdtar").string()}},
  };
  fs::create_directories(Scratch("bsdtar"));
  for (const Reader& reader : readers) {
    SCOPED_TRACE(reader.name);
    ASSERT_EQ(0, disc_contents::Run(reader.extract).exitCode);
    EXPECT_EQ(expected, disc_contents::ListTree(Scratch(reader.name)));
    for (const auto& [path, entry] : expected) {
      if (entry[0] != 'f') continue;
      platform::ProcessResult cmp = disc_contents::Run(
          {"/usr/bin/cmp", (source / path).string(), (Scratch(reader.name) / path).string()});
      EXPECT_EQ(0, cmp.exitCode) << cmp.out << cmp.err;
    }
  }

  // isoinfo lists the Joliet tree with sizes and dates, and extracts each file below 4 GiB (of a larger
  // one, held in several extents, it extracts only the last).
  std::map<std::string, std::string> listed;
  for (const auto& [path, entry] : expected) {
    std::istringstream fields(entry);
    std::string kind, size, seconds;
    fields >> kind >> size;
    if (kind == "f") fields >> seconds;
    std::string date = disc_contents::IsoinfoDate(std::stoll(kind == "f" ? seconds : size));
    listed[path] = kind == "f" ? "f " + size + " " + date : "d " + date;
  }
  EXPECT_EQ(listed, disc_contents::IsoinfoListing(m_image, true));
  for (const auto& [path, entry] : expected) {
    if (entry[0] != 'f' || path == "video/big.mkv") continue;
    platform::ProcessResult extracted =
        disc_contents::Run({"/usr/bin/isoinfo", "-J", "-i", m_image.string(), "-x", "/" + path});
    EXPECT_EQ(ReadFile(source / path), extracted.out) << path;
  }
}

}  // namespace
}  // namespace e2e
