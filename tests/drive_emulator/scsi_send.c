// scsi-send: sends MMC commands to a drive through SG_IO, one per argument, and prints one line for each:
// "COMMAND -> ok FIELDS" or "COMMAND -> KEY/ASC/ASCQ". It lets a test put a drive through a sequence that
// libburn would never send, and see what the drive answers at each step.
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <scsi/sg.h>
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <unistd.h>

// Printed to standard error with exit 2 when no command is given, to standard output for --help,
// and after the error for an unknown command word.
static const char kUsage[] =
    "usage: scsi-send [--device NODE] COMMAND...\n"
    "\n"
    "Each COMMAND is one argument of words; its line on standard output tells what the drive answered.\n"
    "  tur | sense | load | eject | sync | profile | capacities | discinfo\n"
    "  select05 [type=N] [test=0|1] [multi=N] [fp=0|1] [packet=N]   MODE SELECT of page 05h\n"
    "  write LBA BLOCKS | read LBA BLOCKS                          WRITE(10) and READ(10)\n"
    "  reserve BLOCKS | close FUNCTION [TRACK] | blank TYPE\n"
    "  format TYPE BLOCKS [PARAMETER]                              FORMAT UNIT with one descriptor\n"
    "  formatlist HEX                                              FORMAT UNIT with these list bytes\n"
    "  trackinfo lba|track|session NUMBER\n"
    "  toc FORMAT [TRACK]                                          READ TOC/PMA/ATIP, LBA addresses\n"
    "  sleep MS\n";

// The one device node that main opens before any command runs; every send_command issues its ioctl
// on this descriptor.
static int g_fd = -1;

// Sends cdb with data (to the drive when out, else from it); the sense as K/AS/CQ in result, "ok" when none.
static int send_command(const uint8_t* cdb, int cdb_len, uint8_t* data, uint32_t size, int out, char* result,
                        size_t result_size, uint32_t* received) {
  // Zeroed so that bytes 2, 12 and 13 read as zero if the device writes fewer sense bytes than
  // that.
  uint8_t sense[32];
  memset(sense, 0, sizeof sense);
  struct sg_io_hdr header;
  memset(&header, 0, sizeof header);
  header.interface_id = 'S';
  header.cmdp = (unsigned char*)cdb;
  header.cmd_len = (unsigned char)cdb_len;
  header.dxferp = data;
  header.dxfer_len = size;
  // A size of zero sends no data whatever out says, so commands without a buffer pass NULL and 0.
  header.dxfer_direction = size == 0 ? SG_DXFER_NONE : out ? SG_DXFER_TO_DEV : SG_DXFER_FROM_DEV;
  header.sbp = sense;
  header.mx_sb_len = sizeof sense;
  header.timeout = 60000;
  // Only a failed ioctl returns -1, and run stops the whole sequence on it; a CHECK CONDITION
  // comes back through the header instead.
  if (ioctl(g_fd, SG_IO, &header) != 0) {
    snprintf(result, result_size, "ioctl failed: %s", strerror(errno));
    return -1;
  }
  // Bytes actually moved: the size asked for less the residual, e.g. 34 asked with resid 10 gives
  // 24.
  if (received != NULL) *received = size - (uint32_t)header.resid;
  // Both a zero status and no sense bytes written are needed for "ok"; any sense at all is
  // reported as an answer with a condition.
  if (header.status == 0 && header.sb_len_wr == 0) {
    snprintf(result, result_size, "ok");
    return 0;
  }
  // Only the low four bits of byte 2 are the key; with key 2, 0x3A and 1 the result reads
  // "2/3A/01".
  snprintf(result, result_size, "%X/%02X/%02X", sense[2] & 0x0f, sense[12], sense[13]);
  return 1;
}

// Multi-byte fields in CDBs and replies are most significant byte first.
static void put16(uint8_t* p, uint32_t v) {
  p[0] = (uint8_t)(v >> 8);
  p[1] = (uint8_t)v;
}
static void put32(uint8_t* p, uint32_t v) {
  p[0] = (uint8_t)(v >> 24);
  p[1] = (uint8_t)(v >> 16);
  p[2] = (uint8_t)(v >> 8);
  p[3] = (uint8_t)v;
}
static uint32_t get16(const uint8_t* p) { return (uint32_t)p[0] << 8 | p[1]; }
static uint32_t get32(const uint8_t* p) {
  return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3];
}

// The value of "key=N" among words, or fallback.
static long word_value(char** words, int count, const char* key, long fallback) {
  // Word 0, the command name, is skipped; the key must be followed at once by '=', so "types=1"
  // never matches "type". Base 0 also accepts 0x values.
  size_t length = strlen(key);
  for (int i = 1; i < count; ++i)
    if (strncmp(words[i], key, length) == 0 && words[i][length] == '=')
      return strtol(words[i] + length + 1, NULL, 0);
  return fallback;
}

// A missing word gives 0, so "read 16" reads 0 blocks.
static long number(char** words, int count, int index) {
  return index < count ? strtol(words[index], NULL, 0) : 0;
}

// Appends printf-style text to the fields of a line.
static void add(char* fields, size_t size, const char* format, ...) __attribute__((format(printf, 3, 4)));
static void add(char* fields, size_t size, const char* format, ...) {
  // Appends after what fields already holds; once it is full, vsnprintf only rewrites the
  // terminator and later text is dropped.
  size_t used = strlen(fields);
  va_list args;
  va_start(args, format);
  vsnprintf(fields + used, size - used, format, args);
  va_end(args);
}

static const char* status_name(int status) {
  static const char* const kNames[] = {"blank", "appendable", "complete", "others"};
  // Only the two low bits choose the name, so 0x0E gives "complete" (0x0E & 3 = 2).
  return kNames[status & 3];
}

static void describe_disc(const uint8_t* d, char* fields, size_t size) {
  static const char* const kStates[] = {"empty", "incomplete", "damaged", "complete"};
  // Each count joins a low byte (4, 5, 6) with a high byte (9, 10, 11): d[4]=3 and d[9]=1 give
  // sessions=259. Bits 2–3 of byte 2 pick the last session's state.
  add(fields, size, " status=%s erasable=%d sessions=%u first_track=%u last_track=%u last_session=%s",
      status_name(d[2]), (d[2] >> 4) & 1, d[4] | (uint32_t)d[9] << 8, d[5] | (uint32_t)d[10] << 8,
      d[6] | (uint32_t)d[11] << 8, kStates[(d[2] >> 2) & 3]);
}

static void describe_track(const uint8_t* d, char* fields, size_t size) {
  // Track and session numbers likewise join bytes 2 and 3 with the high bytes 32 and 33; addresses
  // print signed.
  add(fields, size, " track=%u session=%u start=%d size=%d", d[2] | (uint32_t)d[32] << 8,
      d[3] | (uint32_t)d[33] << 8, (int32_t)get32(d + 8), (int32_t)get32(d + 24));
  // The next writable address and the last recorded address print only when the bits of byte 7
  // mark them valid.
  if (d[7] & 1) add(fields, size, " nwa=%d", (int32_t)get32(d + 12));
  add(fields, size, " free=%d", (int32_t)get32(d + 16));
  if (d[7] & 2) add(fields, size, " last=%d", (int32_t)get32(d + 28));
  add(fields, size, "%s%s", d[6] & 0x40 ? " blank" : "", d[6] & 0x80 ? " reserved" : "");
  if (d[6] & 0x10) add(fields, size, " packet=%u", get32(d + 20));
}

static void describe_toc(const uint8_t* d, uint32_t got, int format, char* fields, size_t size) {
  // The first two bytes count what follows them, hence +2, clipped to what arrived; fewer than 2
  // bytes gives no descriptors.
  uint32_t length = got >= 2 ? get16(d) + 2 : 0;
  if (length > got) length = got;
  add(fields, size, " first=%u last=%u", d[2], d[3]);
  // Descriptors are 8 bytes from offset 4, printed only when whole: a length of 20 yields those at
  // 4 and 12. Track number 0xAA is the lead-out.
  for (uint32_t at = 4; at + 8 <= length; at += 8) {
    if (d[at + 2] == 0xaa)
      add(fields, size, " leadout@%d", (int32_t)get32(d + at + 4));
    else
      add(fields, size, " %s%u@%d", format == 1 ? "session_track" : "track", d[at + 2],
          (int32_t)get32(d + at + 4));
  }
}

static void describe_capacities(const uint8_t* d, uint32_t got, char* fields, size_t size) {
  // Byte 3 is the list length after the 4-byte header; with fewer than 12 bytes even the current
  // descriptor is missing, so nothing is added.
  uint32_t end = 4 + d[3];
  if (end > got) end = got;
  if (end < 12) return;
  add(fields, size, " current=%u/%u", get32(d + 4), d[8] & 3);
  // Each further descriptor: block count at 0, type in the top six bits of byte 4, a 24-bit
  // parameter in bytes 5–7.
  for (uint32_t at = 12; at + 8 <= end; at += 8)
    add(fields, size, " %02X:%u:%u", d[at + 4] >> 2, get32(d + at),
        (uint32_t)d[at + 5] << 16 | (uint32_t)d[at + 6] << 8 | d[at + 7]);
}

// A block of the written pattern: its address in text, so a read shows what was written where.
static void fill_block(uint8_t* block, int32_t lba) {
  // Text then zeros up to 2048, so the read side can print the block as a string.
  memset(block, 0, 2048);
  snprintf((char*)block, 2048, "scsi-send block %d", lba);
}

static int hex_bytes(const char* text, uint8_t* out, uint32_t size) {
  uint32_t count = 0;
  for (const char* p = text; p[0] != '\0';) {
    // Two hex digits per byte: an odd count or more than size bytes gives -1, empty text gives 0
    // bytes.
    if (p[1] == '\0' || count == size) return -1;
    char pair[3] = {p[0], p[1], 0};
    out[count++] = (uint8_t)strtoul(pair, NULL, 16);
    p += 2;
  }
  return (int)count;
}

// Runs one command given as words; prints its line.
static int run(char** words, int count, const char* text) {
  uint8_t cdb[12];
  memset(cdb, 0, sizeof cdb);
  // Static so up to 512 blocks of 2048 stay off the stack; only the first 4096 bytes are cleared
  // per command, covering every parameter list built here.
  static uint8_t data[1 << 20];
  memset(data, 0, 4096);
  char result[64];
  char fields[2048] = "";
  uint32_t got = 0;
  const char* name = words[0];
  int status;
  if (strcmp(name, "sleep") == 0) {
    // Sends nothing; lets a test wait for timed drive states such as the end of a background
    // blank.
    usleep((useconds_t)number(words, count, 1) * 1000);
    printf("%s -> ok\n", text);
    return 0;
  }
  if (strcmp(name, "tur") == 0) {
    // TEST UNIT READY is the all-zero CDB, which cdb already is.
    status = send_command(cdb, 6, NULL, 0, 0, result, sizeof result, NULL);
  } else if (strcmp(name, "sense") == 0) {
    cdb[0] = 0x03;
    cdb[4] = 18;
    status = send_command(cdb, 6, data, 18, 0, result, sizeof result, &got);
    // The sense data REQUEST SENSE returns is shown after "ok", in the same K/AS/CQ form as a
    // failed command.
    if (status == 0) add(fields, sizeof fields, " %X/%02X/%02X", data[2] & 0x0f, data[12], data[13]);
  } else if (strcmp(name, "load") == 0 || strcmp(name, "eject") == 0) {
    cdb[0] = 0x1b;
    cdb[4] = strcmp(name, "load") == 0 ? 3 : 2;
    status = send_command(cdb, 6, NULL, 0, 0, result, sizeof result, NULL);
  } else if (strcmp(name, "sync") == 0) {
    cdb[0] = 0x35;
    status = send_command(cdb, 10, NULL, 0, 0, result, sizeof result, NULL);
  } else if (strcmp(name, "profile") == 0) {
    cdb[0] = 0x46;
    cdb[1] = 1;  // the current features only
    put16(cdb + 7, 4096);
    status = send_command(cdb, 10, data, 4096, 0, result, sizeof result, &got);
    if (status == 0 && got >= 8) {
      add(fields, sizeof fields, " current=%02X features=", get16(data + 6));
      // The header's first four bytes count the data after them, hence +4; each feature is 4 bytes
      // plus the length in its byte 3, so the loop steps over descriptors of any size.
      uint32_t end = get32(data) + 4 < got ? get32(data) + 4 : got;
      for (uint32_t at = 8; at + 4 <= end; at += 4 + data[at + 3])
        add(fields, sizeof fields, "%s%04X", at == 8 ? "" : ",", get16(data + at));
    }
  } else if (strcmp(name, "capacities") == 0) {
    cdb[0] = 0x23;
    put16(cdb + 7, 252);
    status = send_command(cdb, 10, data, 252, 0, result, sizeof result, &got);
    if (status == 0) describe_capacities(data, got, fields, sizeof fields);
  } else if (strcmp(name, "discinfo") == 0) {
    cdb[0] = 0x51;
    put16(cdb + 7, 34);
    status = send_command(cdb, 10, data, 34, 0, result, sizeof result, &got);
    if (status == 0) describe_disc(data, fields, sizeof fields);
  } else if (strcmp(name, "trackinfo") == 0) {
    cdb[0] = 0x52;
    const char* type = count > 1 ? words[1] : "";
    // "track" and "session" choose address types 1 and 2; anything else, including nothing, means
    // LBA.
    cdb[1] = strcmp(type, "track") == 0 ? 1 : strcmp(type, "session") == 0 ? 2 : 0;
    put32(cdb + 2, (uint32_t)number(words, count, 2));
    put16(cdb + 7, 48);
    status = send_command(cdb, 10, data, 48, 0, result, sizeof result, &got);
    if (status == 0) describe_track(data, fields, sizeof fields);
  } else if (strcmp(name, "toc") == 0) {
    int format = (int)number(words, count, 1);
    cdb[0] = 0x43;
    cdb[2] = (uint8_t)format;
    cdb[6] = (uint8_t)number(words, count, 2);
    put16(cdb + 7, 2048);
    status = send_command(cdb, 10, data, 2048, 0, result, sizeof result, &got);
    if (status == 0) describe_toc(data, got, format, fields, sizeof fields);
  } else if (strcmp(name, "select05") == 0) {
    cdb[0] = 0x55;
    cdb[1] = 0x10;  // page format
    // An 8-byte mode header left zero, then page 05h: 2 bytes of page header plus 0x32 of body, 60
    // bytes in all.
    uint32_t size = 8 + 2 + 0x32;
    put16(cdb + 7, size);
    uint8_t* page = data + 8;
    page[0] = 0x05;
    page[1] = 0x32;
    // Bit 6 is always set, test goes in bit 4 and type in the low nibble: type=1 test=1 gives
    // 0x51.
    page[2] = (uint8_t)(0x40 | (word_value(words, count, "test", 0) & 1) << 4 |
                        (word_value(words, count, "type", 0) & 0x0f));
    page[3] = (uint8_t)((word_value(words, count, "multi", 0) & 3) << 6 |
                        (word_value(words, count, "fp", 0) & 1) << 5 | 5);
    page[4] = 8;
    page[5] = 16;
    put32(page + 10, (uint32_t)word_value(words, count, "packet", 0));
    status = send_command(cdb, 10, data, size, 1, result, sizeof result, NULL);
  } else if (strcmp(name, "write") == 0 || strcmp(name, "read") == 0) {
    int32_t lba = (int32_t)number(words, count, 1);
    uint32_t blocks = (uint32_t)number(words, count, 2);
    int write = strcmp(name, "write") == 0;
    // Counted in 64 bits so a huge block count cannot wrap past the check.
    if ((uint64_t)blocks * 2048 > sizeof data) {
      fprintf(stderr, "scsi-send: at most %zu blocks at a time\n", sizeof data / 2048);
      return -1;
    }
    cdb[0] = write ? 0x2a : 0x28;
    put32(cdb + 2, (uint32_t)lba);
    put16(cdb + 7, blocks);
    if (write)
      for (uint32_t i = 0; i < blocks; ++i) fill_block(data + 2048 * i, lba + (int32_t)i);
    status = send_command(cdb, 10, data, blocks * 2048, write, result, sizeof result, NULL);
    // What a read found at its first block: a volume descriptor's kind and identifier, or the pattern.
    if (status == 0 && !write && blocks > 0) {
      // An ISO 9660 volume descriptor: type at byte 0, "CD001" at 1, a 32-byte identifier at 40
      // padded with spaces, trimmed here.
      if (memcmp(data + 1, "CD001", 5) == 0) {
        int length = 32;
        while (length > 0 && data[40 + length - 1] == ' ') --length;
        add(fields, sizeof fields, " volume_descriptor=%u id=%.*s", data[0], length, (const char*)data + 40);
      } else if (memcmp(data, "scsi-send block ", 16) == 0)
        add(fields, sizeof fields, " \"%s\"", (const char*)data);
    }
  } else if (strcmp(name, "reserve") == 0) {
    cdb[0] = 0x53;
    // The reservation size fills bytes 5–8.
    put32(cdb + 5, (uint32_t)number(words, count, 1));
    status = send_command(cdb, 10, NULL, 0, 0, result, sizeof result, NULL);
  } else if (strcmp(name, "close") == 0) {
    cdb[0] = 0x5b;
    // Three bits of function in byte 2; the track or session number in bytes 4–5.
    cdb[2] = (uint8_t)(number(words, count, 1) & 7);
    put16(cdb + 4, (uint32_t)number(words, count, 2));
    status = send_command(cdb, 10, NULL, 0, 0, result, sizeof result, NULL);
  } else if (strcmp(name, "blank") == 0) {
    cdb[0] = 0xa1;
    cdb[1] = (uint8_t)(number(words, count, 1) & 7);
    status = send_command(cdb, 12, NULL, 0, 0, result, sizeof result, NULL);
  } else if (strcmp(name, "format") == 0 || strcmp(name, "formatlist") == 0) {
    cdb[0] = 0x04;
    cdb[1] = 0x11;  // FmtData, format code 1
    // One 4-byte list header whose byte 3 holds 8, then one descriptor: block count at 4, type in
    // the top six bits of byte 8, a 24-bit parameter in bytes 9–11.
    int size = 12;
    if (strcmp(name, "format") == 0) {
      data[3] = 8;
      put32(data + 4, (uint32_t)number(words, count, 2));
      data[8] = (uint8_t)(number(words, count, 1) << 2);
      uint32_t parameter = (uint32_t)number(words, count, 3);
      data[9] = (uint8_t)(parameter >> 16);
      data[10] = (uint8_t)(parameter >> 8);
      data[11] = (uint8_t)parameter;
    } else {
      // The given bytes are sent as they stand, at most 64; an empty list sends no data.
      size = hex_bytes(count > 1 ? words[1] : "", data, 64);
      if (size < 0) {
        fprintf(stderr, "scsi-send: %s: not hexadecimal bytes\n", text);
        return -1;
      }
    }
    status = send_command(cdb, 6, data, (uint32_t)size, 1, result, sizeof result, NULL);
  } else {
    fprintf(stderr, "scsi-send: unknown command: %s\n%s", text, kUsage);
    return -1;
  }
  // Only a failed ioctl ends the run; a CHECK CONDITION prints its K/AS/CQ without fields, since
  // the reply buffer holds no answer.
  if (status < 0) {
    fprintf(stderr, "scsi-send: %s: %s\n", text, result);
    return -1;
  }
  printf("%s -> %s%s\n", text, result, status == 0 ? fields : "");
  fflush(stdout);
  return 0;
}

int main(int argc, char** argv) {
  const char* device = "/dev/sr0";
  int first = 1;
  // --device and its node must come before the commands; otherwise the first optical drive node is
  // used.
  if (argc > 2 && strcmp(argv[1], "--device") == 0) {
    device = argv[2];
    first = 3;
  }
  if (first >= argc || strcmp(argv[first], "--help") == 0) {
    fputs(kUsage, first >= argc ? stderr : stdout);
    return first >= argc ? 2 : 0;
  }
  // O_NONBLOCK lets the node open with no disc or an open tray, states a test must reach.
  g_fd = open(device, O_RDWR | O_NONBLOCK);
  if (g_fd < 0) {
    fprintf(stderr, "scsi-send: %s: %s\n", device, strerror(errno));
    return 1;
  }
  for (int i = first; i < argc; ++i) {
    char copy[1024];
    snprintf(copy, sizeof copy, "%s", argv[i]);
    char* words[16];
    int count = 0;
    // An argument is cut to 1023 bytes and at most 16 words; any further words are ignored.
    for (char* word = strtok(copy, " "); word != NULL && count < 16; word = strtok(NULL, " "))
      words[count++] = word;
    // An empty argument or any failed command exits 1 at once, so later arguments are never sent.
    if (count == 0 || run(words, count, argv[i]) != 0) return 1;
  }
  close(g_fd);
  return 0;
}
