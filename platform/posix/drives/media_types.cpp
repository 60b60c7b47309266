// Media names, capacities and libburn profile numbers.
#include "platform/posix/drives/media_types.h"

#include <stdio.h>
#include <strings.h>

namespace platform {
namespace posix {

namespace {

struct MediaInfo {
  IMAPI_MEDIA_PHYSICAL_TYPE type;
  const char* name;
  int64_t blocks;  // a blank medium's free 2048-byte blocks (single-sided, nominal size); for read-only
                   // media, those of the recordable media of the same family; for a type that names no
                   // layer count (BD), those of the dual-layer disc, since a drive's disc of that type may
                   // be one: the drive itself refuses an image larger than the disc in it
};

const MediaInfo kMedia[] = {
    {IMAPI_MEDIA_TYPE_CDROM, "CD-ROM", 359847},
    {IMAPI_MEDIA_TYPE_CDR, "CD-R", 359847},    // 80 minutes
    {IMAPI_MEDIA_TYPE_CDRW, "CD-RW", 359847},  // 80 minutes
    {IMAPI_MEDIA_TYPE_DVDROM, "DVD-ROM", 2295104},
    {IMAPI_MEDIA_TYPE_DVDRAM, "DVD-RAM", 2236704},
    {IMAPI_MEDIA_TYPE_DVDPLUSR, "DVD+R", 2295104},
    {IMAPI_MEDIA_TYPE_DVDPLUSRW, "DVD+RW", 2295104},
    {IMAPI_MEDIA_TYPE_DVDPLUSR_DUALLAYER, "DVD+R-DL", 4173824},
    {IMAPI_MEDIA_TYPE_DVDDASHR, "DVD-R", 2298496},
    {IMAPI_MEDIA_TYPE_DVDDASHRW, "DVD-RW", 2298496},
    {IMAPI_MEDIA_TYPE_DVDDASHR_DUALLAYER, "DVD-R-DL", 4171712},
    {IMAPI_MEDIA_TYPE_DISK, "DISK", kUnlimitedBlocks},
    {IMAPI_MEDIA_TYPE_DVDPLUSRW_DUALLAYER, "DVD+RW-DL", 4173824},
    {IMAPI_MEDIA_TYPE_HDDVDROM, "HD-DVD-ROM", 7355904},
    {IMAPI_MEDIA_TYPE_HDDVDR, "HD-DVD-R", 7355904},
    {IMAPI_MEDIA_TYPE_HDDVDRAM, "HD-DVD-RAM", 7355904},
    {IMAPI_MEDIA_TYPE_BDROM, "BD-ROM", 24438784},
    {IMAPI_MEDIA_TYPE_BDR, "BD-R", 24438784},
    {IMAPI_MEDIA_TYPE_BDRE, "BD-RE", 24438784},
};

}  // namespace

bool ParseMediaName(const std::string& name, IMAPI_MEDIA_PHYSICAL_TYPE* type) {
  for (const MediaInfo& media : kMedia) {
    if (strcasecmp(name.c_str(), media.name) == 0 || name == std::to_string(static_cast<int>(media.type))) {
      *type = media.type;
      return true;
    }
  }
  return false;
}

std::string MediaName(IMAPI_MEDIA_PHYSICAL_TYPE type) {
  for (const MediaInfo& media : kMedia)
    if (media.type == type) return media.name;
  return std::string();
}

std::string KnownMediaNames() {
  std::string names;
  for (const MediaInfo& media : kMedia) names += (names.empty() ? "" : ", ") + std::string(media.name);
  return names;
}

std::string BlocksText(int64_t blocks) {
  char text[96];
  snprintf(text, sizeof text, "%lld blocks of 2 KiB (%.1f MiB)", static_cast<long long>(blocks),
           static_cast<double>(blocks) / 512);
  return text;
}

int64_t MediaCapacityBlocks(IMAPI_MEDIA_PHYSICAL_TYPE type) {
  for (const MediaInfo& media : kMedia)
    if (media.type == type) return media.blocks;
  return 0;
}

IMAPI_MEDIA_PHYSICAL_TYPE MediaTypeOfProfile(int profile) {
  switch (profile) {
    case 0x08:
      return IMAPI_MEDIA_TYPE_CDROM;
    case 0x09:
      return IMAPI_MEDIA_TYPE_CDR;
    case 0x0a:
      return IMAPI_MEDIA_TYPE_CDRW;
    case 0x10:
      return IMAPI_MEDIA_TYPE_DVDROM;
    case 0x11:
      return IMAPI_MEDIA_TYPE_DVDDASHR;
    case 0x12:
      return IMAPI_MEDIA_TYPE_DVDRAM;
    case 0x13:
    case 0x14:
      return IMAPI_MEDIA_TYPE_DVDDASHRW;
    case 0x15:
    case 0x16:
      return IMAPI_MEDIA_TYPE_DVDDASHR_DUALLAYER;
    case 0x1a:
      return IMAPI_MEDIA_TYPE_DVDPLUSRW;
    case 0x1b:
      return IMAPI_MEDIA_TYPE_DVDPLUSR;
    case 0x2a:
      return IMAPI_MEDIA_TYPE_DVDPLUSRW_DUALLAYER;
    case 0x2b:
      return IMAPI_MEDIA_TYPE_DVDPLUSR_DUALLAYER;
    case 0x40:
      return IMAPI_MEDIA_TYPE_BDROM;
    case 0x41:
    case 0x42:
      return IMAPI_MEDIA_TYPE_BDR;
    case 0x43:
      return IMAPI_MEDIA_TYPE_BDRE;
    case 0x50:
      return IMAPI_MEDIA_TYPE_HDDVDROM;
    case 0x51:
      return IMAPI_MEDIA_TYPE_HDDVDR;
    case 0x52:
      return IMAPI_MEDIA_TYPE_HDDVDRAM;
    case 0xffff:  // libburn's "stdio:" pseudo-drive: a file or block device written at random
      return IMAPI_MEDIA_TYPE_DISK;
    default:
      return IMAPI_MEDIA_TYPE_UNKNOWN;
  }
}

}  // namespace posix
}  // namespace platform
