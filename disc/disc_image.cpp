// The check of a disc image file: its size, then an ISO 9660 primary volume descriptor, else a UDF anchor
// and the volume descriptors it leads to.
#include "disc/disc_image.h"

#include <cstdint>
#include <cstring>

namespace {

const uint64_t kSectorBytes = 2048;
// Where an ISO 9660 volume's descriptors start (32 KiB), and where a UDF volume's anchor lies.
const uint64_t kDescriptorSector = 16;
const uint64_t kUdfAnchorSector = 256;
// How many sectors of a UDF volume descriptor sequence are looked at: far more than any image holds.
const uint32_t kUdfSequenceSectors = 64;

uint16_t Le16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t Le32(const unsigned char* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

// One sector of the stream; false when it cannot be read whole.
bool ReadSector(IStream* stream, uint64_t sector, unsigned char* out) {
  LARGE_INTEGER at;
  at.QuadPart = static_cast<LONGLONG>(sector * kSectorBytes);
  if (FAILED(stream->Seek(at, STREAM_SEEK_SET, nullptr))) return false;
  ULONG done = 0;
  while (done < kSectorBytes) {
    ULONG got = 0;
    HRESULT hr = stream->Read(out + done, static_cast<ULONG>(kSectorBytes) - done, &got);
    if (FAILED(hr) || got == 0) return false;
    done += got;
  }
  return true;
}

void AppendUtf8(uint32_t code, std::string* text) {
  if (code < 0x80) {
    *text += static_cast<char>(code);
  } else if (code < 0x800) {
    *text += static_cast<char>(0xC0 | code >> 6);
    *text += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    *text += static_cast<char>(0xE0 | code >> 12);
    *text += static_cast<char>(0x80 | (code >> 6 & 0x3F));
    *text += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    *text += static_cast<char>(0xF0 | code >> 18);
    *text += static_cast<char>(0x80 | (code >> 12 & 0x3F));
    *text += static_cast<char>(0x80 | (code >> 6 & 0x3F));
    *text += static_cast<char>(0x80 | (code & 0x3F));
  }
}

// A UDF dstring of size bytes: its used length in the last byte, then the characters after the compression
// id, 8-bit (Latin-1) or 16-bit (big-endian UTF-16).
std::string UdfText(const unsigned char* field, size_t size) {
  size_t used = field[size - 1];
  if (used < 2 || used > size - 1) return std::string();
  std::string text;
  if (field[0] == 8) {
    for (size_t i = 1; i < used; ++i) AppendUtf8(field[i], &text);
  } else if (field[0] == 16) {
    for (size_t i = 1; i + 1 < used; i += 2) {
      uint32_t unit = static_cast<uint32_t>(field[i] << 8 | field[i + 1]);
      // A surrogate pair is one character; a lone surrogate shows as U+FFFD.
      if (unit >= 0xD800 && unit < 0xDC00 && i + 3 < used) {
        uint32_t low = static_cast<uint32_t>(field[i + 2] << 8 | field[i + 3]);
        if (low >= 0xDC00 && low < 0xE000) {
          AppendUtf8(0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00), &text);
          i += 2;
          continue;
        }
      }
      AppendUtf8(unit >= 0xD800 && unit < 0xE000 ? 0xFFFD : unit, &text);
    }
  }
  return text;
}

// A UDF descriptor tag of the given identifier, whose checksum holds and which says it lies at sector.
bool IsUdfTag(const unsigned char* tag, uint16_t identifier, uint64_t sector) {
  unsigned sum = 0;
  for (int i = 0; i < 16; ++i)
    if (i != 4) sum += tag[i];
  return Le16(tag) == identifier && (sum & 0xFF) == tag[4] && Le32(tag + 12) == sector;
}

std::string CutShort(uint64_t needed, uint64_t held) {
  return "it is cut short: the volume needs " + std::to_string(needed) + " sectors, the file holds " +
         std::to_string(held);
}

// The ISO 9660 volume of the primary volume descriptor pvd, in a file of sectors sectors.
bool CheckIsoVolume(const unsigned char* pvd, uint64_t sectors, std::string* volumeName,
                    std::string* problem) {
  uint64_t volume = Le32(pvd + 80);
  // The root folder's directory record: its extent's first sector and its length in bytes.
  const unsigned char* root = pvd + 156;
  uint64_t rootStart = Le32(root + 2);
  uint64_t rootEnd = rootStart + (Le32(root + 10) + kSectorBytes - 1) / kSectorBytes;
  if (rootEnd > sectors) {
    // An image made for a later session has the disc's addresses: its folders lie past the sectors the
    // sessions before it take, though its volume (the session's own sectors) fits the file.
    if (volume <= sectors) {
      *problem =
          "it is laid out for a later session of a multisession disc (its root folder lies at sector " +
          std::to_string(rootStart) + ", past the file's " + std::to_string(sectors) + ")";
    } else {
      *problem = CutShort(volume > rootEnd ? volume : rootEnd, sectors);
    }
    return false;
  }
  if (volume > sectors) {
    *problem = CutShort(volume, sectors);
    return false;
  }
  // The volume identifier: 32 d-characters, padded with spaces.
  std::string name(reinterpret_cast<const char*>(pvd + 40), 32);
  name.erase(name.find_last_not_of(' ') + 1);
  if (name.find_first_not_of(' ') == std::string::npos) name.clear();
  *volumeName = name;
  return true;
}

// The UDF volume whose anchor is anchor, in a file of sectors sectors; false with no problem when the
// anchor leads to no volume descriptors.
bool CheckUdfVolume(IStream* stream, const unsigned char* anchor, uint64_t sectors, std::string* volumeName,
                    std::string* problem) {
  // The main volume descriptor sequence: its length in bytes and its first sector.
  uint64_t length = (Le32(anchor + 16) + kSectorBytes - 1) / kSectorBytes;
  uint64_t start = Le32(anchor + 20);
  if (start + length > sectors) {
    *problem = CutShort(start + length, sectors);
    return false;
  }
  unsigned char sector[kSectorBytes];
  uint64_t partitionEnd = 0;
  bool logicalVolume = false;
  for (uint64_t at = start; at < start + length && at < start + kUdfSequenceSectors; ++at) {
    if (!ReadSector(stream, at, sector)) break;
    if (IsUdfTag(sector, 5, at)) {
      // A partition descriptor: its first sector and its length in sectors.
      uint64_t end = static_cast<uint64_t>(Le32(sector + 188)) + Le32(sector + 192);
      if (end > partitionEnd) partitionEnd = end;
    } else if (IsUdfTag(sector, 6, at)) {
      // The logical volume descriptor holds the name systems show.
      *volumeName = UdfText(sector + 84, 128);
      logicalVolume = true;
    } else if (IsUdfTag(sector, 8, at)) {
      break;  // the terminating descriptor
    }
  }
  if (!logicalVolume || partitionEnd == 0) return false;
  if (partitionEnd > sectors) {
    *problem = CutShort(partitionEnd, sectors);
    return false;
  }
  return true;
}

}  // namespace

bool CheckDiscImage(IStream* stream, std::string* volumeName, std::string* problem) {
  volumeName->clear();
  problem->clear();
  STATSTG stat;
  std::memset(&stat, 0, sizeof stat);
  if (FAILED(stream->Stat(&stat, STATFLAG_NONAME))) {
    *problem = "its size cannot be told";
    return false;
  }
  uint64_t size = stat.cbSize.QuadPart;
  if (size == 0) {
    *problem = "it is empty";
    return false;
  }
  if (size % kSectorBytes != 0) {
    *problem = "its size is not a multiple of 2048 bytes";
    return false;
  }
  uint64_t sectors = size / kSectorBytes;
  const char* none = "no ISO 9660 or UDF volume in it";
  unsigned char sector[kSectorBytes];
  if (sectors > kDescriptorSector && ReadSector(stream, kDescriptorSector, sector) && sector[0] == 1 &&
      std::memcmp(sector + 1, "CD001", 5) == 0 && sector[6] == 1 && Le16(sector + 128) == kSectorBytes)
    return CheckIsoVolume(sector, sectors, volumeName, problem);
  if (sectors > kUdfAnchorSector && ReadSector(stream, kUdfAnchorSector, sector) &&
      IsUdfTag(sector, 2, kUdfAnchorSector)) {
    if (CheckUdfVolume(stream, sector, sectors, volumeName, problem)) return true;
    if (problem->empty()) *problem = none;
    return false;
  }
  *problem = none;
  return false;
}
