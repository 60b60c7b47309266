// The texts of the disc classes' failure codes, after the system's descriptions of them, and the reason
// line.
#include "disc/failure_reasons.h"

#include <cstdint>
#include <cstdio>

#include "disc/message_table.h"
#include "platform/system.h"

namespace {

// The disc classes' own codes, whose texts live in their libraries rather than the system's messages.
const CodeText kDiscClassTexts[] = {
    // Recorders and media.
    {0xC0AA0002, "the request was cancelled"},
    {0xC0AA0003, "no recorder was chosen for the request"},
    {0xC0AA0007, "the disc did not pass the check after writing and may hold corrupt data"},
    {0xC0AA0201, "the drive has no such mode page"},
    {0xC0AA0202, "there is no disc in the drive"},
    {0xC0AA0203, "the disc is of a kind the drive cannot use, or of an unknown format"},
    {0xC0AA0204, "the disc is in upside down"},
    {0xC0AA0205, "the drive is becoming ready: try again in a moment"},
    {0xC0AA0206, "the disc is being formatted: wait until that is done"},
    {0xC0AA0207, "the drive is busy with a long operation, such as finishing a write"},
    {0xC0AA0208, "the drive does not support the write parameters it was given"},
    {0xC0AA0209, "the disc is write-protected"},
    {0xC0AA020A, "the drive lacks a feature this needs"},
    {0xC0AA020B, "the drive has the feature this needs, but not for this disc"},
    {0xC0AA020C, "the drive does not describe its features"},
    {0xC0AA020D, "the drive did not take a command in time"},
    {0xC0AA020E, "the drive found no DVD structure on the disc (the disc may not suit the drive)"},
    {0xC0AA020F, "the disc's speed does not suit the drive"},
    {0xC0AA0210, "another program holds the recorder locked"},
    {0xC0AA0211, "the client name is not valid"},
    {0xC0AA02FF, "the drive gave unexpected or invalid data for a command"},
    {0xC0AA0300,
     "the drive did not get data fast enough (copy a slow or network source to a local disk first)"},
    {0xC0AA0301, "the drive reported an error it could not recover from"},
    // The data writer.
    {0xC0AA0400, "a write is in progress already"},
    {0xC0AA0401, "no write is in progress"},
    {0xC0AA0402, "the disc is in a state the writer cannot use"},
    {0xC0AA0403, "the image is not a stream the writer takes"},
    {0xC0AA0404, "the image is larger than the space on the disc in the drive"},
    {0xC0AA0405, "the media is not blank"},
    {0xC0AA0406, "the writer does not write this kind of disc"},
    {0xC0AA0407, "the recorder cannot write data discs"},
    {0xC0AA0408, "the client name is not valid"},
    // The eraser.
    {0x80AA0900, "the eraser is using the recorder"},
    {0x80AA0901, "the eraser takes one recorder only"},
    {0x80AA0902, "the drive gave too little information on the disc"},
    {0x80AA0903, "the drive gave too little information on its capabilities"},
    {0x80AA0904, "the drive says the disc cannot be erased"},
    {0x80AA0905, "the drive failed the erase command"},
    {0x80AA0906, "the drive did not finish the erase within an hour (a bad disc gives this too)"},
    {0x80AA0907, "the drive failed during the erase: the disc may be unusable"},
    {0x80AA0908, "the drive failed to spin the disc up"},
    {0xC0AA0909, "the eraser does not erase this kind of disc"},
    {0xC0AA090A, "the recorder cannot erase discs"},
    {0xC0AA090B, "the client name is not valid"},
    // The image builder.
    {0xC0AAB100, "the image builder failed within"},
    {0xC0AAB101, "the image builder refused a value it was given"},
    {0xC0AAB102, "the image is read-only"},
    {0xC0AAB104, "the volume name is too long or holds characters it may not"},
    {0xC0AAB10B, "an item is not part of the image"},
    {0xC0AAB110, "a path is badly formed or holds characters it may not"},
    {0xC0AAB112, "a name is in the image twice"},
    {0xC0AAB113, "no unique name could be made for a file in one of the image's file systems"},
    {0xC0AAB11A, "the folder cannot be found"},
    {0xC0AAB120, "the files are more than the disc holds"},
    {0xC0AAB121, "the image is larger than the blocks free on the disc"},
    {0xC0AAB128, "a file changed its size while the image was made"},
    {0xC0AAB129, "a file's data cannot be read"},
    {0xC0AAB12A, "a file cannot be opened (it is in use, or access is denied)"},
    {0xC0AAB12B, "a folder cannot be listed (access is denied, as to a drive's System Volume Information)"},
    {0xC0AAB130, "the image has too many folders for one of its file systems"},
    {0xC0AAB131, "folders are nested deeper than ISO 9660 allows"},
    {0xC0AAB132, "a file is too large for one of the image's file systems"},
};

}  // namespace

// There are three sources, in fixed order: the program's table first, so the system is never asked
// about a code the table lists, then the system's message, then a fixed text when that message is
// empty.
std::string FailureText(HRESULT code) {
  // A null fallback, rather than a text, tells a missing row apart from any row's text.
  const char* text = LookUpCodeText(kDiscClassTexts, code, nullptr);
  // The table's texts are already lower case and end without a full stop, so they are returned
  // untouched.
  if (text != nullptr) return text;
  std::string message = platform::SystemMessage(code);
  // An empty system message is replaced, so the reason line never has nothing between its colon
  // and the code.
  if (message.empty()) return "no text is known for this code";
  // The system's sentences start with a capital; the reason goes on after a colon.
  if (message.size() > 1 && message[0] >= 'A' && message[0] <= 'Z' &&
      !(message[1] >= 'A' && message[1] <= 'Z'))
    message[0] = static_cast<char>(message[0] - 'A' + 'a');
  // A first capital is lowered only when the character after it is not a capital: "Access is
  // denied" becomes "access is denied", while a message starting "CD" keeps both capitals, and a
  // one-character message stays as it is.
  return message;
}

// With what "the disc was not erased" and code 0xC0AA0202, the table's text gives "the disc was
// not erased: there is no disc in the drive (0xC0AA0202)".
std::string FailureReason(const std::string& what, HRESULT code) {
  // Sixteen bytes hold "0x", eight digits and the terminator with room to spare. Going through
  // uint32_t keeps a negative HRESULT at its 32-bit pattern, and %08X pads short codes with zeros,
  // so 0x5 prints as 0x00000005 and every code shows eight upper-case digits.
  char hex[16];
  snprintf(hex, sizeof hex, "0x%08X", static_cast<unsigned>(static_cast<uint32_t>(code)));
  return what + ": " + FailureText(code) + " (" + hex + ")";
}

// The platform constant is tested on each call, so callers such as EraseDisc and CreateImageStream
// report every failure unconditionally and leave the choice to this function.
void ReportFailure(const std::string& what, HRESULT code) {
  if (!platform::kClassesReportFailures) PrintReason(FailureReason(what, code));
}
