// Test support for written discs: source trees made on disk, and the disc read back by independent readers
// (osirrox, bsdtar, isoinfo) and compared with the source byte for byte.
#pragma once

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "platform/fake/stdout_capture.h"
#include "tests/support/command_runner.h"

namespace disc_contents {

namespace fs = std::filesystem;

/// A scratch folder under the system's temporary folder, removed with everything in it at the end.
class ScratchFolder {
 public:
  ScratchFolder() {
    std::random_device random;
    m_path =
        fs::temp_directory_path() / ("morvadyn-test-" + std::to_string(random()) + std::to_string(random()));
    fs::create_directories(m_path);
  }
  ~ScratchFolder() {
    std::error_code ignored;
    // Folders a test made unreadable must become readable again to be removed.
    for (auto it =
             fs::recursive_directory_iterator(m_path, fs::directory_options::skip_permission_denied, ignored);
         it != fs::recursive_directory_iterator(); it.increment(ignored))
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::permissions(m_path, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(m_path, ignored);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  const fs::path& Path() const { return m_path; }
  fs::path operator/(const std::string& name) const { return m_path / fs::u8path(name); }

 private:
  fs::path m_path;
};

inline void WriteFile(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

inline std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

/// size bytes that differ from file to file (seeded), so a misplaced block shows.
inline std::string RandomBytes(size_t size, unsigned seed) {
  std::mt19937 generator(seed);
  std::string bytes(size, '\0');
  for (char& byte : bytes) byte = static_cast<char>(generator());
  return bytes;
}

/// Runs a tool of the machine (absolute path) and returns its result.
inline platform::ProcessResult Run(const std::vector<std::string>& args,
                                   const std::vector<std::string>& env = {}) {
  platform::ProcessResult result = platform::RunProcess(args[0], args, env);
  ExpectNoSanitizerReport(result.err);
  return result;
}

/// The differences between two trees (names, kinds and bytes); empty when they are equal.
inline std::vector<std::string> CompareTrees(const fs::path& expected, const fs::path& actual) {
  auto list = [](const fs::path& root) {
    std::vector<std::string> names;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it)
      names.push_back(fs::relative(it->path(), root).u8string() + (it->is_directory() ? "/" : ""));
    std::sort(names.begin(), names.end());
    return names;
  };
  std::vector<std::string> differences;
  std::vector<std::string> want = list(expected);
  std::vector<std::string> got = list(actual);
  for (const std::string& name : want)
    if (!std::binary_search(got.begin(), got.end(), name)) differences.push_back("missing: " + name);
  for (const std::string& name : got)
    if (!std::binary_search(want.begin(), want.end(), name)) differences.push_back("extra: " + name);
  for (const std::string& name : want) {
    if (name.back() == '/' || !std::binary_search(got.begin(), got.end(), name)) continue;
    if (ReadFile(expected / fs::u8path(name)) != ReadFile(actual / fs::u8path(name)))
      differences.push_back("bytes differ: " + name);
  }
  return differences;
}

/// Extracts the Joliet tree of image into folder with osirrox; false when the reader fails.
inline bool ExtractWithOsirrox(const fs::path& image, const fs::path& folder) {
  platform::ProcessResult result =
      Run({"/usr/bin/osirrox", "-joliet", "on", "-indev", image.string(), "-extract", "/", folder.string()});
  return result.exitCode == 0;
}

/// Extracts image into folder with bsdtar (which reads the Joliet names); false when the reader fails.
inline bool ExtractWithBsdtar(const fs::path& image, const fs::path& folder) {
  fs::create_directories(folder);
  platform::ProcessResult result = Run({"/usr/bin/bsdtar", "-xf", image.string(), "-C", folder.string()});
  return result.exitCode == 0;
}

/// The ISO 9660 volume id of image, as isoinfo reports it ("" when it cannot read it).
inline std::string VolumeId(const fs::path& image) {
  platform::ProcessResult result = Run({"/usr/bin/isoinfo", "-d", "-i", image.string()});
  const std::string key = "Volume id: ";
  size_t at = result.out.find(key);
  if (at == std::string::npos) return std::string();
  size_t end = result.out.find('\n', at);
  return result.out.substr(at + key.size(), end - at - key.size());
}

/// A source tree with the cases that readers and image builders get wrong: non-ASCII names (also beyond
/// UTF-16's basic plane), a name over 64
/// characters, a tree deeper than 8 levels with a long path, an empty file, an empty folder, and files whose
/// bytes cross block boundaries.
inline void MakeAwkwardTree(const fs::path& root) {
  WriteFile(root / "plain.txt", "plain text\n");
  WriteFile(root / fs::u8path("Ünïcödé — 日本語 ファイル.txt"), "unicode name\n");
  WriteFile(root / fs::u8path("beyond the basic plane 😀 𝄞.txt"), "surrogate pairs\n");
  WriteFile(root / fs::u8path(std::string(70, 'L') + " long name with spaces.dat"), RandomBytes(5000, 1));
  WriteFile(root / "empty.bin", "");
  fs::create_directories(root / "empty folder");
  fs::path deep = root;
  for (int level = 1; level <= 12; ++level)
    deep /= "level " + std::to_string(level) + " of a deep and long path";
  WriteFile(deep / "bottom.bin", RandomBytes(2048 * 3 + 17, 2));
  WriteFile(root / "blocks" / "exact.bin", RandomBytes(2048 * 4, 3));
  WriteFile(root / "blocks" / "odd.bin", RandomBytes(1234567, 4));
}

/// Sets the modification time of path (a link itself, not what it leads to) to a time given in UTC,
/// "2001-02-03 04:05:06"; false when touch fails.
inline bool SetModificationTime(const fs::path& path, const std::string& utc) {
  return Run({"/usr/bin/touch", "-h", "-d", utc + " UTC", path.string()}).exitCode == 0;
}

/// What find sees below root, links followed: per path "d TIME" for a folder and "f SIZE TIME" for a file,
/// TIME the modification time in whole seconds since the epoch.
inline std::map<std::string, std::string> ListTree(const fs::path& root) {
  platform::ProcessResult found =
      Run({"/usr/bin/find", "-L", root.string(), "-mindepth", "1", "-printf", "%P\\t%y %s %T@\\n"});
  std::map<std::string, std::string> tree;
  std::istringstream lines(found.out);
  std::string line;
  while (std::getline(lines, line)) {
    size_t tab = line.find('\t');
    std::istringstream fields(line.substr(tab + 1));
    std::string kind, size, time;
    fields >> kind >> size >> time;
    time = time.substr(0, time.find('.'));
    tree[line.substr(0, tab)] = kind == "d" ? "d " + time : kind + " " + size + " " + time;
  }
  return tree;
}

/// A date as isoinfo -l shows a directory record's ("Feb  3 2001"), for a time in seconds since the epoch;
/// the disc records times in UTC.
inline std::string IsoinfoDate(int64_t seconds) {
  std::time_t time = static_cast<std::time_t>(seconds);
  std::tm parts{};
  gmtime_r(&time, &parts);
  char text[32];
  std::strftime(text, sizeof text, "%b %e %Y", &parts);
  return text;
}

/// One tree of image as isoinfo -l lists it (the Joliet tree with joliet): per path "d DATE" or
/// "f SIZE DATE", DATE as isoinfo shows it. A file of 4 GiB or more is listed once per extent: its size is
/// their sum.
inline std::map<std::string, std::string> IsoinfoListing(const fs::path& image, bool joliet) {
  std::vector<std::string> args{"/usr/bin/isoinfo", "-l", "-i", image.string()};
  if (joliet) args.push_back("-J");
  platform::ProcessResult listed = Run(args);
  // "----------   0    0    0      4294965248 Feb  3 2001 [     33 80]  huge.bin "
  const std::regex entry(
      "^([-d])\\S{9}\\s+\\d+\\s+\\d+\\s+\\d+\\s+(\\d+) (\\w{3} [ \\d]\\d \\d{4}) \\[\\s*\\d+ "
      "[0-9A-F]+\\]?\\s+(.*) $");
  std::map<std::string, uint64_t> sizes;
  std::map<std::string, std::string> kinds, dates;
  std::string folder;
  std::istringstream lines(listed.out);
  std::string line;
  std::smatch match;
  while (std::getline(lines, line)) {
    const std::string heading = "Directory listing of /";
    if (line.compare(0, heading.size(), heading) == 0) {
      folder = line.substr(heading.size());
      continue;
    }
    if (!std::regex_match(line, match, entry) || match[4] == "." || match[4] == "..") continue;
    std::string path = folder + match[4].str();
    kinds[path] = match[1];
    sizes[path] += std::stoull(match[2]);
    dates[path] = match[3];
  }
  std::map<std::string, std::string> tree;
  for (const auto& [path, kind] : kinds)
    tree[path] = kind == "d" ? "d " + dates[path] : "f " + std::to_string(sizes[path]) + " " + dates[path];
  return tree;
}

}  // namespace disc_contents
