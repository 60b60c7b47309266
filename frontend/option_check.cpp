// Misspelt options and a second /vol: found among the arguments no command reads, and put in words.
#include "frontend/option_check.h"

#include <algorithm>
#include <cstdint>

namespace {

// Every option the program reads, as the user writes it.
const char* const kOptions[] = {"/write",    "/close",    "/erase", "/eject", "/vol",
                                "/finalize", "/noheader", "--help", "-h",     "--version"};

bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

std::string Lowered(const std::string& text) {
  std::string lowered = text;
  for (char& c : lowered)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return lowered;
}

// The option's word, without the "/", "-" or "--" before it.
std::string Word(const std::string& option) {
  size_t start = option.find_first_not_of("/-");
  return start == std::string::npos ? std::string() : Lowered(option.substr(start));
}

// "/" and letters, digits, "-" or "_" after a first letter (a folder of the root such as /tmp looks like
// one too, and is named only where no command reads it); or "-" or "--" and a letter.
bool LooksLikeAnOption(const std::string& text) {
  if (text.size() >= 2 && text[0] == '/') {
    if (!IsAsciiLetter(text[1])) return false;
    return std::all_of(text.begin() + 1, text.end(), [](char c) {
      return IsAsciiLetter(c) || (c >= '0' && c <= '9') || c == '-' || c == '_';
    });
  }
  size_t dashes = text.compare(0, 2, "--") == 0 ? 2 : text.compare(0, 1, "-") == 0 ? 1 : 0;
  return dashes > 0 && text.size() > dashes && IsAsciiLetter(text[dashes]);
}

bool IsOption(const std::string& text) {
  std::string lowered = Lowered(text);
  return std::any_of(std::begin(kOptions), std::end(kOptions),
                     [&](const char* option) { return lowered == option; });
}

// The edits (a letter put in, left out or changed) that make a into b.
size_t EditDistance(const std::string& a, const std::string& b) {
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

}  // namespace

std::string NearestOption(const std::string& text) {
  std::string word = Word(text);
  if (word.empty()) return std::string();
  // The same word with another prefix is nearest; then one word the start of the other ("/volume",
  // "/fin"); then a few letters wrong, fewer for a short word and none for a letter ("-x" is no "-h").
  std::string nearest;
  size_t best = SIZE_MAX;
  for (const char* option : kOptions) {
    std::string other = Word(option);
    size_t shorter = std::min(word.size(), other.size());
    size_t score = SIZE_MAX;
    if (word == other)
      score = 0;
    else if (shorter >= 3 && word.compare(0, shorter, other, 0, shorter) == 0)
      score = 1;
    else if (other.size() > 2 && EditDistance(word, other) <= (other.size() <= 4 ? 1u : 2u))
      score = 1 + EditDistance(word, other);
    if (score < best) {
      best = score;
      nearest = option;
    }
  }
  return nearest;
}

std::vector<std::string> IgnoredOptionNotes(const CStringList& args,
                                            const std::vector<CommandArguments>& commands) {
  int count = args.GetCount();
  // What the program reads: the program's path, each command option's arguments and /vol's.
  std::vector<bool> read(static_cast<size_t>(std::max(count, 1)), false);
  read[0] = true;
  auto markRead = [&](const char* option, int arguments) {
    int at = FindOption(args, option);
    for (int i = at + 1; at >= 0 && i <= at + arguments && i < count; ++i)
      read[static_cast<size_t>(i)] = true;
  };
  for (const CommandArguments& command : commands) markRead(command.option, command.count);
  markRead("/vol", 1);
  std::vector<std::string> notes;
  int firstVol = FindOption(args, "/vol");
  for (int i = 1; i < count; ++i) {
    if (read[static_cast<size_t>(i)]) continue;
    std::string text = GetUnquotedItem(args, i).GetText();
    if (i != firstVol && Lowered(text) == "/vol") {
      notes.push_back("a second /vol (" + std::string(GetUnquotedItem(args, i + 1).GetText()) +
                      ") is ignored: the first one counts (" + GetOptionArgument(args, "/vol", 1).GetText() +
                      ")");
      if (i + 1 < count) read[static_cast<size_t>(i + 1)] = true;
      continue;
    }
    if (!LooksLikeAnOption(text) || IsOption(text)) continue;
    std::string nearest = NearestOption(text);
    notes.push_back(text + " is not an option: ignored" +
                    (nearest.empty() ? std::string() : " (did you mean " + nearest + "?)"));
  }
  return notes;
}
