// The volume label: the "/vol" argument cleaned to letters, digits and underscores, or the local date.
#include "support/volume_label.h"

#include "support/calendar.h"

namespace {

bool IsLabelByte(char c) {
  // Each byte of a multi-byte UTF-8 character falls outside these ranges, so such letters are
  // dropped whole.
  return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || c == '_';
}

}  // namespace

CUtf8String CleanVolumeLabel(const char* psz) {
  CUtf8String kept;
  for (const char* p = psz; *p != 0; ++p)
    if (IsLabelByte(*p)) kept.AppendChar(*p);
  // "my disc-1" keeps "mydisc1" and returns "MYDISC1".
  return ToUpperCase(kept.GetText());
}

bool BuildVolumeLabel(const CStringList& args, CUtf8String& label) {
  if (FindOption(args, "/vol") != -1) {
    // A "/vol" with nothing after it yields the empty text, which cleans to nothing, so the
    // function returns false.
    CUtf8String argument = GetOptionArgument(args, "/vol", 1);
    label.Assign(CleanVolumeLabel(argument.GetText()));
    return label.GetLength() != 0;
  }
  uint16_t year, month, day;
  DecodeCalendarDate(year, month, day, GetLocalDateValue());
  // The numbers have no zero padding, and the label is appended to, so it must start empty.
  label.AppendInt(year).Append("_").AppendInt(month).Append("_").AppendInt(day);
  return true;
}
