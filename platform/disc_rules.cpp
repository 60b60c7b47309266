// The rules shared by the platform's disc classes.
#include "platform/disc_rules.h"

namespace platform {

bool IsValidClientName(const std::string& name) {
  // Length is counted in bytes: 63 passes and 64 fails. Each byte of a multi-byte UTF-8 letter
  // falls outside the allowed set, so such a name is refused.
  if (name.empty() || name.size() > 63) return false;
  for (char ch : name) {
    bool alnum = (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9');
    // For example, "Disc_1 backup" passes, while "a/b" fails on '/'.
    if (!alnum && std::string(" .,:;-_").find(ch) == std::string::npos) return false;
  }
  return true;
}

// Any other type, write-once or unknown, counts as not pressed.
bool IsReadOnlyMedia(int type) {
  return type == IMAPI_MEDIA_TYPE_CDROM || type == IMAPI_MEDIA_TYPE_DVDROM ||
         type == IMAPI_MEDIA_TYPE_HDDVDROM || type == IMAPI_MEDIA_TYPE_BDROM;
}

bool IsRewritableMedia(int type) {
  switch (type) {
    case IMAPI_MEDIA_TYPE_CDRW:
    case IMAPI_MEDIA_TYPE_DVDRAM:
    case IMAPI_MEDIA_TYPE_DVDPLUSRW:
    case IMAPI_MEDIA_TYPE_DVDDASHRW:
    case IMAPI_MEDIA_TYPE_DISK:
    case IMAPI_MEDIA_TYPE_DVDPLUSRW_DUALLAYER:
    case IMAPI_MEDIA_TYPE_HDDVDRAM:
    case IMAPI_MEDIA_TYPE_BDRE:
      return true;
    // Write-once media and any unlisted type are not rewritable, so they are never erased.
    default:
      return false;
  }
}

}  // namespace platform
