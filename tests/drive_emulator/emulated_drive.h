// The emulated MMC recorder shared by its parts: the kinds of media, the state of the drive and its disc as
// kept in the drive's folder, and the answers to the SCSI commands that reach it through SG_IO.
#ifndef EMULATED_DRIVE_H
#define EMULATED_DRIVE_H

#include <stddef.h>
#include <stdint.h>

// How a kind of media is written.
enum recording {
  RECORDING_PRESSED,     // read only
  RECORDING_SEQUENTIAL,  // tracks and sessions at the next writable address
  RECORDING_OVERWRITE,   // any block, once formatted (BD-R in random recording mode: formatted for good)
};

// A kind of media as the drive reports it.
struct media_kind {
  const char* name;  // the name a description uses ("DVD+RW")
  int profile;       // MMC profile number
  int32_t blocks;    // capacity in 2048-byte blocks, unformatted or blank
  enum recording recording;
  int erasable;  // BLANK works on it; READ DISC INFORMATION's Erasable bit: media_erasable()
  int is_cd;     // CD addressing: MSF in the TOC, lead-in and pregap before LBA 0
};

// The kinds the drive knows, and the one of a name (NULL when unknown).
const struct media_kind* media_by_name(const char* name);
const struct media_kind* media_by_profile(int profile);

#define MAX_TRACKS 99

// No fault at any block: CD blocks go down to -150.
#define NO_FAULT INT64_MIN

// A complete track of sequential media: [start, start + size), of which the first recorded blocks hold
// data (a reserved track closed early holds fewer blocks than it spans).
struct track {
  int32_t start;
  int32_t size;
  int32_t recorded;
  int session;  // from 1
};

// Everything the drive knows, as kept in the folder's "state" file between commands and processes.
struct drive_state {
  const struct media_kind* media;  // NULL: no disc
  int32_t capacity;                // this disc's blocks, unformatted or blank (a 74-minute CD-R holds fewer)
  int tray_open;
  int prevent_removal;
  // Sequential media: the complete tracks, each in a session; the sessions closed (every track of a closed
  // session is complete); the incomplete track being written or reserved, in the session after them;
  // whether the disc is finalized.
  int tracks;
  struct track track[MAX_TRACKS];
  int sessions;
  int track_open;       // blocks were written or reserved since the last complete track
  int32_t track_start;  // its first block
  int32_t next_write;   // its next writable address
  int32_t reserved;     // RESERVE TRACK size; 0 for an incremental track
  int finalized;
  int damaged;              // a track reserved for one go was left short: the disc takes nothing more
  int32_t simulated_write;  // a test write's next address, where its track would go on; -1 when none
  // Overwritable media (and BD-R): formatting.
  int formatted;
  int32_t formatted_blocks;
  int background_format;  // DVD+RW: 0 never started, 1 stopped, 2 running, 3 complete
  int spares;             // BD-R formatted with spare areas
  // DVD-R family: feature 21h, incremental streaming. 0 not offered (fast-blanked DVD-RW), 1 works,
  // 2 offered but every incremental write failing as if the drive could not do it.
  int incremental;
  // Mode page 05h as last selected.
  int write_type;  // 0 packet/incremental, 1 TAO, 2 SAO/DAO, 3 raw, 5 layer jump
  int multi_session;
  int test_write;
  int fixed_packets;  // FP: every write is whole packets of packet_size blocks
  int32_t packet_size;
  // CD SAO: the lead-out address of the cue sheet sent, 0 when none.
  int32_t cue_leadout;
  int cue_sent;
  // A BLANK or FORMAT UNIT running in the background: the kind (0 none, 'B', 'F') and when it ends.
  int busy_kind;
  int64_t busy_start_ms;
  int64_t busy_end_ms;
  // A disc loaded: NOT READY, becoming ready, until ready_at_ms; then UNIT ATTENTION, medium may have
  // changed, for the first command that reports one.
  int64_t ready_at_ms;
  int ready_ms;  // how long a load takes
  int attention;
  // Faults to inject.
  int64_t fault_write_lba;      // WRITE covering this block fails (NO_FAULT: none)
  int64_t fault_read_lba;       // READ covering this block fails (NO_FAULT: none)
  int fault_lost_after_writes;  // the drive is lost after this many WRITE commands (-1: never)
  int writes_seen;
  int lost;
  int slow_ms;    // how long BLANK and FORMAT UNIT take
  int write_ms;   // how long each WRITE takes
  int described;  // read from a description (a "status" key): saved at once in the state's own form
};

// The drive's folder ($EMULATED_DRIVE_DIR), NULL when the variable is not set.
const char* drive_folder(void);

// Reads a description or state file into *state; 0 on success, -1 (and a message on stderr) on a bad line.
int read_state_text(const char* text, struct drive_state* state);
// Writes *state as the text read_state_text reads.
void write_state_text(const struct drive_state* state, char* text, size_t size);
// Leaves nothing on the disc: no sessions, no open or reserved track, not finalized, not formatted.
void empty_disc(struct drive_state* state);
// A new disc of the description's media and status (blank, appendable, closed), before the other keys: one
// that holds data holds the folder's "described.iso" as its first session. -1 when that image is missing.
int apply_disc_status(struct drive_state* state, const char* status);

// Runs fn with the drive's state loaded, one command at a time across threads and processes, and saves it
// when fn returns non-zero. Returns -1 when the folder is missing or unreadable.
int with_drive_state(int (*fn)(struct drive_state*, void*), void* context);

// The disc's blocks in the folder's sparse "disc" file; CD blocks from LBA -150 (the first pregap) on.
int disc_read(int32_t lba, int32_t blocks, uint8_t* data);
int disc_write(int32_t lba, int32_t blocks, const uint8_t* data);
// Forgets every block (BLANK, and a new description).
void disc_clear(void);

// Appends one line to the folder's "ledger" file.
void ledger_append(const char* line);

// Milliseconds of the wall clock, shared by every process.
int64_t now_ms(void);

// A SCSI command as SG_IO carries it.
struct scsi_command {
  const uint8_t* cdb;
  int cdb_len;
  uint8_t* data;
  uint32_t data_len;
  int to_device;   // data flows to the drive
  uint32_t resid;  // bytes of data_len not transferred
  uint32_t sense;  // (key << 16) | (asc << 8) | ascq; 0 when the command succeeded
  int progress;    // sense-key specific progress (0..65535) of a background operation, -1 when none
  int lost;        // the drive went away: the ioctl itself fails
  char note[240];  // the fields the ledger records
};

// The entries of the interposer: SG_IO on the drive's node, and CDROM_DRIVE_STATUS.
struct sg_io_hdr;
int emulate_sg_io(struct sg_io_hdr* header);
int emulated_drive_status(void);

// The answers to the commands that inform (inquiry, configuration, disc, track, capacity, structures) and
// to those that record, read, format, blank, close and move the tray: each returns -1 for an operation code
// it does not answer, else whether the state changed.
int answer_information(struct drive_state* state, struct scsi_command* command);
int answer_recording(struct drive_state* state, struct scsi_command* command);
// A format READ FORMAT CAPACITIES offers: its type, size in blocks and type-dependent parameter.
struct format_descriptor {
  int type;
  uint32_t blocks;
  uint32_t parameter;
};
#define MAX_FORMATS 8
// The formats the disc in the drive can be given (none for media that take no FORMAT UNIT); their count.
int offered_formats(const struct drive_state* state, struct format_descriptor* formats, int max);

// The sense a command gets while the disc is missing: medium not present, tray open or closed.
void no_medium(const struct drive_state* state, struct scsi_command* command);

// Copies a reply of size bytes into the command's buffer, as much as fits.
void reply(struct scsi_command* command, const uint8_t* bytes, uint32_t size);
// Sets a CHECK CONDITION with sense key, ASC and ASCQ.
void check_condition(struct scsi_command* command, int key, int asc, int ascq);
// Appends printf-style text to the command's ledger note.
void note(struct scsi_command* command, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Big-endian fields.
static inline void put16(uint8_t* p, uint32_t v) {
  p[0] = (uint8_t)(v >> 8);
  p[1] = (uint8_t)v;
}
static inline void put32(uint8_t* p, uint32_t v) {
  p[0] = (uint8_t)(v >> 24);
  p[1] = (uint8_t)(v >> 16);
  p[2] = (uint8_t)(v >> 8);
  p[3] = (uint8_t)v;
}
static inline uint32_t get16(const uint8_t* p) { return (uint32_t)p[0] << 8 | p[1]; }
static inline uint32_t get24(const uint8_t* p) { return (uint32_t)p[0] << 16 | (uint32_t)p[1] << 8 | p[2]; }
static inline uint32_t get32(const uint8_t* p) {
  return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3];
}

// What the disc holds, derived from the state.
enum disc_status { DISC_BLANK = 0, DISC_APPENDABLE = 1, DISC_COMPLETE = 2, DISC_OTHERS = 3 };
enum disc_status disc_status_of(const struct drive_state* state);
// Where the next track starts on sequential media: after the last complete track (its successor's pregap
// on CD), or after the lead-out and lead-in that follow a closed session.
int32_t next_track_start(const struct drive_state* state);
// The session the next track belongs to: the one after the closed ones.
static inline int open_session(const struct drive_state* state) { return state->sessions + 1; }
// The usable blocks: the formatted size of formatted media, else the disc's capacity.
int32_t usable_blocks(const struct drive_state* state);
// READ DISC INFORMATION's Erasable bit: media that BLANK erases, and rewritable media written in place.
int media_erasable(const struct media_kind* media);
// Whether the drive is reading or writing a disc at all: present and tray closed.
int disc_present(const struct drive_state* state);
// The MMC addressing of CD time: LBA to minutes, seconds, frames and back.
void lba_to_msf(int32_t lba, uint8_t* m, uint8_t* s, uint8_t* f);
int32_t msf_to_lba(int m, int s, int f);

#endif
