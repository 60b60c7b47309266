// The walk's lines on renamed, left-out and refused names, each kind capped.
#include "platform/posix/image/source_notes.h"

#include <stdio.h>

#include "platform/posix/process/messages.h"
#include "platform/utf8.h"

namespace platform {
namespace posix {

std::string EscapedName(const std::string& name) {
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(name.data());
  std::string shown;
  for (size_t i = 0; i < name.size();) {
    size_t start = i;
    int32_t cp = DecodeUtf8(bytes, name.size(), i);
    // A decoded value of 0x20 or above, other than DEL, is copied as its original bytes; a
    // negative result or a control code is escaped instead.
    if (cp >= 0x20 && cp != 0x7f) {
      shown.append(name, start, i - start);
      continue;
    }
    // Each byte the decoder consumed for this character is escaped, so a newline shows as \x0a.
    for (size_t j = start; j < i; ++j) {
      char hex[8];
      snprintf(hex, sizeof hex, "\\x%02x", bytes[j]);
      shown += hex;
    }
  }
  return shown;
}

void SourceNotes::Renamed(const std::string& path, const std::string& written) {
  Note(&m_changes, EscapedName(path) + ": written as " + written +
                       " (Joliet holds no * / : ; ? \\ or control character: each became _)");
}

void SourceNotes::LeftOut(const std::string& path, const std::string& why) {
  Note(&m_changes, EscapedName(path) + ": left out: " + why);
}

void SourceNotes::Refused(const std::string& text) { Note(&m_refusals, text); }

void SourceNotes::Note(size_t* count, const std::string& text) {
  // The count rises even past kShown, so Finish knows how many lines were held back: with 25
  // changes, 20 are printed and Finish reports 5 more.
  if ((*count)++ < kShown) ReportProblem(text);
}

void SourceNotes::Finish() {
  if (m_changes > kShown)
    ReportProblem("and " + std::to_string(m_changes - kShown) + " more names written otherwise or left out");
  if (m_refusals > kShown)
    ReportProblem("and " + std::to_string(m_refusals - kShown) + " more names the disc cannot hold");
  // The counts restart from zero, so the same notes can serve a later walk.
  m_changes = 0;
  m_refusals = 0;
}

}  // namespace posix
}  // namespace platform
