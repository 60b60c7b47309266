// The emulated drive's answers to the commands that change or read its disc: MODE SELECT page 05h, WRITE,
// READ, RESERVE TRACK, SEND CUE SHEET, SYNCHRONIZE CACHE, CLOSE TRACK/SESSION, BLANK, FORMAT UNIT, the tray
// and the speed. Sequential media take blocks only at the next writable address of the open track; the
// page 05h multi-session field decides whether closing a CD or DVD-R session leaves the disc appendable.
#include <string.h>
#include <unistd.h>

#include "emulated_drive.h"

static int is_dvd_minus_r(int profile) { return profile == 0x11 || profile == 0x14 || profile == 0x15; }

// A BLANK or FORMAT UNIT takes slow_ms: in the background with Immed (TEST UNIT READY tells the progress),
// else before the command returns.
static void take_time(struct drive_state* state, int kind, int immediate) {
  if (state->slow_ms <= 0) return;
  if (!immediate) {
    usleep((useconds_t)state->slow_ms * 1000);
    return;
  }
  state->busy_kind = kind;
  state->busy_start_ms = now_ms();
  state->busy_end_ms = state->busy_start_ms + state->slow_ms;
}

static int answer_start_stop(struct drive_state* state, struct scsi_command* command) {
  int start = command->cdb[4] & 1, load_eject = (command->cdb[4] & 2) != 0;
  note(command, "start=%d loej=%d", start, load_eject);
  if (!load_eject) return 0;
  if (!start && state->prevent_removal) {
    check_condition(command, 5, 0x53, 2);  // MEDIUM REMOVAL PREVENTED
    return 0;
  }
  // A disc loaded takes a while to become ready, and then tells of the change.
  if (start && state->tray_open && state->media != NULL) {
    state->ready_at_ms = now_ms() + state->ready_ms;
    state->attention = 1;
  }
  state->tray_open = !start;
  return 1;
}

static int answer_mode_select(struct drive_state* state, struct scsi_command* command) {
  if (command->data_len < 10) {
    check_condition(command, 5, 0x1a, 0);  // PARAMETER LIST LENGTH ERROR
    return 0;
  }
  uint32_t descriptors = get16(command->data + 6);
  if (8 + descriptors + 2 > command->data_len) {
    check_condition(command, 5, 0x1a, 0);
    return 0;
  }
  const uint8_t* page = command->data + 8 + descriptors;
  int code = page[0] & 0x3f;
  note(command, "page=%02X", code);
  if (code == 0x01) return 0;
  if (code != 0x05 || 8 + descriptors + 14 > command->data_len) {
    check_condition(command, 5, 0x26, 0);  // INVALID FIELD IN PARAMETER LIST
    return 0;
  }
  int write_type = page[2] & 0x0f, test = (page[2] >> 4) & 1, multi = page[3] >> 6;
  int fixed = (page[3] >> 5) & 1;
  uint32_t packet = get32(page + 10);
  note(command, "write_type=%d multi=%d test=%d block_type=%d", write_type, multi, test, page[4]);
  if (write_type == 0 && fixed) note(command, "packet=%u", packet);
  int accepted = 1;
  if (disc_present(state)) {
    int profile = state->media->profile;
    if (state->media->is_cd)
      accepted = write_type == 1 || write_type == 2;
    else if (is_dvd_minus_r(profile))  // incremental only where feature 21h is offered, else DAO
      accepted = write_type == 2 || (write_type == 0 && state->incremental != 0);
    else if (profile == 0x16)  // layer jump recording
      accepted = write_type == 5;
    // Fixed packets of DVD-R are ECC blocks of 16.
    if (accepted && is_dvd_minus_r(profile) && write_type == 0 && fixed) accepted = packet == 16;
  }
  if (!accepted) {
    check_condition(command, 5, 0x26, 0);
    return 0;
  }
  state->write_type = write_type;
  state->multi_session = multi;
  state->test_write = test;
  if (!test) state->simulated_write = -1;
  state->fixed_packets = write_type == 0 && fixed;
  state->packet_size = state->fixed_packets ? (int32_t)packet : 0;
  return 1;
}

// The complete track that holds block lba, NULL when none does.
static const struct track* track_at(const struct drive_state* state, int32_t lba) {
  for (int i = 0; i < state->tracks; ++i)
    if (lba >= state->track[i].start && lba < state->track[i].start + state->track[i].size)
      return &state->track[i];
  return NULL;
}

// Whether block lba holds something a READ returns.
static int readable(const struct drive_state* state, int32_t lba) {
  if (state->media->recording == RECORDING_OVERWRITE)
    return (state->formatted || state->background_format != 0) && lba >= 0 && lba < usable_blocks(state);
  const struct track* track = track_at(state, lba);
  if (track != NULL) return lba < track->start + track->recorded;
  return state->track_open && lba >= state->track_start && lba < state->next_write;
}

static void answer_read(const struct drive_state* state, struct scsi_command* command) {
  int32_t lba = (int32_t)get32(command->cdb + 2);
  uint32_t blocks = command->cdb[0] == 0x28 ? get16(command->cdb + 7) : get32(command->cdb + 6);
  note(command, "lba=%d blocks=%u", lba, blocks);
  if (!disc_present(state)) {
    no_medium(state, command);
    return;
  }
  if ((uint64_t)blocks * 2048 > command->data_len) {
    check_condition(command, 5, 0x24, 0);
    return;
  }
  for (uint32_t i = 0; i < blocks; ++i) {
    if (!readable(state, lba + (int32_t)i)) {
      check_condition(command, 5, 0x21, 0);  // LOGICAL BLOCK ADDRESS OUT OF RANGE
      return;
    }
  }
  if (state->fault_read_lba >= lba && state->fault_read_lba < (int64_t)lba + blocks) {
    check_condition(command, 3, 0x11, 0);  // UNRECOVERED READ ERROR
    return;
  }
  if (disc_read(lba, (int32_t)blocks, command->data) != 0) {
    check_condition(command, 4, 0x44, 0);
    return;
  }
  command->resid = command->data_len - blocks * 2048;
}

// Writes the blocks at lba up to the block a write fault is set at: the count written, or -1 when the disc's
// file failed (the command then carries its error).
static int64_t write_up_to_fault(struct drive_state* state, struct scsi_command* command, int32_t lba,
                                 uint32_t blocks) {
  uint32_t good = blocks;
  if (state->fault_write_lba >= lba && state->fault_write_lba < (int64_t)lba + blocks)
    good = (uint32_t)(state->fault_write_lba - lba);
  if (good > 0 && disc_write(lba, (int32_t)good, command->data) != 0) {
    check_condition(command, 4, 0x44, 0);
    return -1;
  }
  return good;
}

// Where the next block of sequential media goes: the open track's next writable address, or the start of
// the next track (a CD session in SAO from the 150 blocks of its first pregap on). A test write goes on
// where its own blocks, never recorded, would have ended.
static int32_t expected_write(const struct drive_state* state) {
  if (state->test_write && state->simulated_write >= 0) return state->simulated_write;
  if (state->track_open) return state->next_write;
  int32_t start = next_track_start(state);
  return state->media->is_cd && state->write_type == 2 ? start - 150 : start;
}

static int answer_sequential_write(struct drive_state* state, struct scsi_command* command, int32_t lba,
                                   uint32_t blocks) {
  const struct media_kind* media = state->media;
  if (state->finalized || state->damaged) {
    check_condition(command, 5, 0x21, 2);  // INVALID ADDRESS FOR WRITE
    return 0;
  }
  if (is_dvd_minus_r(media->profile)) {
    // Incremental writing where the drive offers it but cannot do it fails as some drives fail it: at once,
    // with the error libburn's retry in DAO looks for.
    if (state->write_type == 0 && state->incremental != 1) {
      check_condition(command, 5, 0x64, 0);  // ILLEGAL MODE FOR THIS TRACK
      return 0;
    }
    if (state->write_type == 2 && state->reserved == 0) {
      check_condition(command, 5, 0x2c, 0);  // COMMAND SEQUENCE ERROR: DAO needs RESERVE TRACK
      return 0;
    }
  }
  if (media->profile == 0x16) {  // layer jump recording: not in this drive's repertoire
    check_condition(command, 5, 0x64, 0);
    return 0;
  }
  if (media->is_cd && state->write_type == 2 && !state->cue_sent) {
    check_condition(command, 5, 0x2c, 0);  // SAO needs a cue sheet
    return 0;
  }
  // A track of fixed packets is written a whole packet at a time (its start is a packet's start).
  if (state->fixed_packets && state->packet_size > 0 && blocks % (uint32_t)state->packet_size != 0) {
    check_condition(command, 5, 0x64, 1);  // INVALID PACKET SIZE
    return 0;
  }
  // Anywhere else, a complete track's blocks included: a closed track never grows.
  if (lba != expected_write(state)) {
    check_condition(command, 5, 0x21, 2);
    return 0;
  }
  int32_t start =
      state->track_open ? state->track_start : (media->is_cd && state->write_type == 2 ? lba + 150 : lba);
  int32_t end = state->reserved > 0               ? start + state->reserved
                : media->is_cd && state->cue_sent ? state->cue_leadout
                                                  : usable_blocks(state);
  if ((int64_t)lba + blocks > end) {
    check_condition(command, 5, 0x21, 0);
    return 0;
  }
  if (state->test_write) {  // the laser stays off: nothing is recorded, the disc stays as it was
    state->simulated_write = lba + (int32_t)blocks;
    return 1;
  }
  int64_t good = write_up_to_fault(state, command, lba, blocks);
  if (good < 0) return 0;
  if (!state->track_open) {
    state->track_open = 1;
    state->track_start = start;
  }
  state->next_write = lba + (int32_t)good;
  if (good < blocks) check_condition(command, 3, 0x0c, 0);  // WRITE ERROR
  return 1;
}

static int answer_overwrite(struct drive_state* state, struct scsi_command* command, int32_t lba,
                            uint32_t blocks) {
  if (!state->formatted && state->background_format == 0) {
    check_condition(command, 3, 0x31, 0);  // MEDIUM FORMAT CORRUPTED: never formatted
    return 0;
  }
  // Restricted overwrite takes whole ECC blocks of 16.
  if (state->media->profile == 0x13 && (lba % 16 != 0 || blocks % 16 != 0)) {
    check_condition(command, 5, 0x21, 2);
    return 0;
  }
  if (lba < 0 || (int64_t)lba + blocks > usable_blocks(state)) {
    check_condition(command, 5, 0x21, 0);
    return 0;
  }
  if (state->test_write) return 0;
  int64_t good = write_up_to_fault(state, command, lba, blocks);
  if (good < 0) return 0;
  if (good < blocks) check_condition(command, 3, 0x0c, 0);
  return 0;
}

static int answer_write(struct drive_state* state, struct scsi_command* command) {
  int32_t lba = (int32_t)get32(command->cdb + 2);
  uint32_t blocks = command->cdb[0] == 0x2a ? get16(command->cdb + 7) : get32(command->cdb + 6);
  note(command, "lba=%d blocks=%u", lba, blocks);
  if (!disc_present(state)) {
    no_medium(state, command);
    return 0;
  }
  state->writes_seen++;
  if (state->fault_lost_after_writes >= 0 && state->writes_seen > state->fault_lost_after_writes) {
    state->lost = 1;  // like a drive unplugged: every later call fails, and the node has no driver
    command->lost = 1;
    return 1;
  }
  if (state->write_ms > 0) usleep((useconds_t)state->write_ms * 1000);
  if (blocks == 0 || command->data_len != blocks * 2048) {
    check_condition(command, 5, 0x24, 0);  // only 2048-byte blocks of user data
    return 1;
  }
  if (state->media->recording == RECORDING_PRESSED) {
    check_condition(command, 7, 0x27, 0);  // WRITE PROTECTED
    return 1;
  }
  if (state->media->recording == RECORDING_OVERWRITE)
    return answer_overwrite(state, command, lba, blocks) | 1;
  return answer_sequential_write(state, command, lba, blocks) | 1;
}

static int answer_reserve_track(struct drive_state* state, struct scsi_command* command) {
  uint32_t blocks = get32(command->cdb + 5);
  note(command, "blocks=%u", blocks);
  if (!disc_present(state)) {
    no_medium(state, command);
    return 0;
  }
  // One track at a time: the invisible track is reserved while it is empty.
  if (state->media->recording != RECORDING_SEQUENTIAL || state->media->is_cd || state->finalized ||
      state->damaged || state->track_open) {
    check_condition(command, 5, 0x2c, 0);
    return 0;
  }
  // The drive pads the last ECC block (DVD) or cluster (BD) itself: the next track starts at a whole one.
  int32_t start = next_track_start(state);
  if (blocks == 0 || (int64_t)start + blocks > usable_blocks(state)) {
    check_condition(command, 5, 0x21, 0);
    return 0;
  }
  state->track_open = 1;
  state->track_start = state->next_write = start;
  state->reserved = (int32_t)blocks;
  return 1;
}

static int answer_cue_sheet(struct drive_state* state, struct scsi_command* command) {
  if (!disc_present(state)) {
    no_medium(state, command);
    return 0;
  }
  int entries = (int)(command->data_len / 8);
  int32_t leadout = 0;
  for (int i = 0; i < entries; ++i) {
    const uint8_t* entry = command->data + 8 * i;
    if (entry[1] == 0xaa) leadout = msf_to_lba(entry[5], entry[6], entry[7]);
  }
  note(command, "entries=%d leadout=%d", entries, leadout);
  if (!state->media->is_cd || state->write_type != 2 || leadout <= 0 || state->finalized) {
    check_condition(command, 5, 0x2c, 0);
    return 0;
  }
  state->cue_sent = 1;
  state->cue_leadout = leadout;
  return 1;
}

// The incomplete track becomes a complete one of the open session; a reserved track keeps its size.
static void close_track(struct drive_state* state) {
  if (!state->track_open) return;
  int32_t recorded = state->next_write - state->track_start;
  int32_t size = state->reserved > recorded ? state->reserved : recorded;
  if (state->tracks < MAX_TRACKS && size > 0)
    state->track[state->tracks++] = (struct track){state->track_start, size, recorded, open_session(state)};
  state->track_open = 0;
  state->reserved = 0;
}

// Whether the open session holds a complete track.
static int session_has_tracks(const struct drive_state* state) {
  return state->tracks > 0 && state->track[state->tracks - 1].session == open_session(state);
}

// The open session, its incomplete track included, becomes a closed one; the disc is finalized when asked.
static void close_session(struct drive_state* state, int finalize) {
  close_track(state);
  if (session_has_tracks(state)) state->sessions++;
  state->cue_sent = 0;
  state->cue_leadout = 0;
  if (finalize && state->tracks > 0) state->finalized = 1;
}

// A track reserved for writing in one go (DVD-R and DVD-RW in DAO, BD-R) that was synchronised short of its
// size: the drive reports the failure, and the disc takes nothing more.
static int reserved_for_one_go(const struct drive_state* state) {
  return state->reserved > 0 &&
         ((is_dvd_minus_r(state->media->profile) && state->write_type == 2) || state->media->profile == 0x41);
}

static int answer_sync_cache(struct drive_state* state, struct scsi_command* command) {
  note(command, "immed=%d", (command->cdb[1] & 2) != 0);
  if (!disc_present(state) || !state->track_open) return 0;
  // A CD in SAO, and DVD-R in DAO, end their session when the blocks the cue sheet or the reservation
  // announced are written: a CD stays appendable where page 05h asked for it, DVD-R DAO is always closed.
  if (state->media->is_cd && state->cue_sent && state->next_write >= state->cue_leadout) {
    close_session(state, state->multi_session != 3);
    return 1;
  }
  if (reserved_for_one_go(state) && state->next_write > state->track_start &&
      state->next_write < state->track_start + state->reserved) {
    check_condition(command, 5, 0x72, 4);  // EMPTY OR PARTIALLY WRITTEN RESERVED TRACK
    close_session(state, 1);
    state->finalized = 0;
    state->damaged = 1;
    return 1;
  }
  if (state->reserved > 0 && is_dvd_minus_r(state->media->profile) && state->write_type == 2 &&
      state->next_write >= state->track_start + state->reserved) {
    close_session(state, 1);
    return 1;
  }
  return 0;
}

// The close functions each kind of media has: 0 and 2 stop a background format, 1 closes a track, 2 a
// session, 3 (DVD-RW restricted overwrite) ends a quick format, 5 and 6 finalize.
static int close_function_exists(int profile, int function) {
  switch (profile) {
    case 0x09:
    case 0x0a:
    case 0x11:
    case 0x14:
    case 0x15:
    case 0x16:
      return function == 1 || function == 2;
    case 0x1b:
    case 0x2b:
      return function == 1 || function == 2 || function == 5 || function == 6;
    case 0x41:
      return function == 1 || function == 2 || function == 6;
    case 0x1a:
    case 0x2a:
      return function == 0 || function == 2;
    case 0x13:
      return function == 2 || function == 3;
    default:
      return 0;
  }
}

// The number of the incomplete track, where writing goes on: after the complete ones.
static int incomplete_track_number(const struct drive_state* state) { return state->tracks + 1; }

static int answer_close(struct drive_state* state, struct scsi_command* command) {
  int function = command->cdb[2] & 7;
  int number = (int)get16(command->cdb + 4);
  note(command, "function=%d track=%d immed=%d", function, number, command->cdb[1] & 1);
  if (!disc_present(state)) {
    no_medium(state, command);
    return 0;
  }
  const struct media_kind* media = state->media;
  if (!close_function_exists(media->profile, function)) {
    check_condition(command, 5, 0x24, 0);  // INVALID FIELD IN CDB
    return 0;
  }
  if (media->recording == RECORDING_OVERWRITE) {
    // DVD+RW: closing stops a background format, leaving the disc readable anywhere (not complete).
    if (state->background_format == 2) {
      state->background_format = 1;
      return 1;
    }
    return 0;
  }
  if (state->finalized || state->damaged) {
    check_condition(command, 5, 0x2c, 0);
    return 0;
  }
  // A test write closes what it pretended to write: nothing.
  if (state->test_write && state->simulated_write >= 0) {
    if (function != 1) state->simulated_write = -1;
    return 1;
  }
  if (function == 1) {  // the incomplete track (0xFF names it too); the session stays open
    if (number != 0xff && (number < 1 || number > incomplete_track_number(state))) {
      check_condition(command, 5, 0x24, 0);  // no such track
      return 0;
    }
    if (!state->track_open || (number != 0xff && number != incomplete_track_number(state))) {
      check_condition(command, 5, 0x2c, 0);  // nothing to close: a complete track, or an empty one
      return 0;
    }
    if (state->next_write == state->track_start) {
      check_condition(command, 5, 0x72, 4);  // a reserved track with nothing in it
      return 0;
    }
    close_track(state);
    return 1;
  }
  int open_data = session_has_tracks(state) || (state->track_open && state->next_write > state->track_start);
  if (function == 2) {  // close the session: CD and DVD-R keep the disc open only where page 05h said so
    if (!open_data) {
      check_condition(command, 5, 0x2c, 0);  // nothing to close
      return 0;
    }
    int sequential_multi = media->is_cd || is_dvd_minus_r(media->profile);
    close_session(state, sequential_multi && state->multi_session != 3);
    return 1;
  }
  // Finalize (5 and 6): the open session if it holds anything, and the disc.
  if (!open_data && state->tracks == 0) {
    check_condition(command, 5, 0x2c, 0);
    return 0;
  }
  close_session(state, 1);
  return 1;
}

static int answer_blank(struct drive_state* state, struct scsi_command* command) {
  int type = command->cdb[1] & 7, immediate = (command->cdb[1] & 0x10) != 0;
  note(command, "type=%d immed=%d", type, immediate);
  if (!disc_present(state)) {
    no_medium(state, command);
    return 0;
  }
  if (!state->media->erasable) {
    check_condition(command, 5, 0x30, 0);  // INCOMPATIBLE MEDIUM INSTALLED
    return 0;
  }
  if (type > 1) {
    check_condition(command, 5, 0x24, 0);
    return 0;
  }
  // A blanked DVD-RW is sequential again; after a minimal blank only DAO can write it.
  if (state->media->profile == 0x13) state->media = media_by_profile(0x14);
  empty_disc(state);
  if (state->media->profile == 0x14) state->incremental = type == 0;
  take_time(state, 'B', immediate);
  return 1;
}

static int answer_format(struct drive_state* state, struct scsi_command* command) {
  if (!disc_present(state)) {
    no_medium(state, command);
    return 0;
  }
  if (!(command->cdb[1] & 0x10)) {
    check_condition(command, 5, 0x24, 0);  // no parameter list: libburn always sends one
    return 0;
  }
  // The list: a 4-byte header whose length says 8, and one format descriptor of 8 bytes.
  const uint8_t* list = command->data;
  if (command->data_len < 12 || get16(list + 2) != 8) {
    note(command, "list=%u", command->data_len);
    check_condition(command, 5, 0x26, 0);  // INVALID FIELD IN PARAMETER LIST
    return 0;
  }
  int immediate = (list[1] & 0x02) != 0, dcrt = (list[1] & 0x20) != 0;
  uint32_t blocks = get32(list + 4);
  int type = list[8] >> 2, subtype = list[8] & 3;
  int profile = state->media->profile;
  // Whether the drive certifies the disc (reads every block back): BD-RE formats 30h/31h with subtypes 2
  // (full) and 3 (quick); DVD-RAM unless DCRT says not to.
  const char* certification = "none";
  if (profile == 0x43 && (type == 0x30 || type == 0x31))
    certification = subtype == 2 ? "full" : subtype == 3 ? "quick" : "none";
  if (profile == 0x12 && !dcrt) certification = "full";
  note(command, "type=%02X subtype=%d blocks=%u certification=%s immed=%d", type, subtype, blocks,
       certification, immediate);
  // Only a format READ FORMAT CAPACITIES offers, by its type and size; a DVD+RW's also at its maximum
  // (all ones), as MMC lets a host ask.
  struct format_descriptor formats[MAX_FORMATS];
  int count = offered_formats(state, formats, MAX_FORMATS);
  if (count == 0) {
    check_condition(command, 5, 0x30, 6);  // CANNOT FORMAT MEDIUM - INCOMPATIBLE MEDIUM
    return 0;
  }
  int offered = 0;
  for (int i = 0; i < count && !offered; ++i)
    offered =
        formats[i].type == type && (formats[i].blocks == blocks || (type == 0x26 && blocks == 0xffffffff));
  if (!offered) {
    check_condition(command, 5, 0x26, 0);
    return 0;
  }
  int32_t size = blocks == 0xffffffff ? state->media->blocks : (int32_t)blocks;
  if (type == 0x26) {
    // DVD+RW: formatting starts and goes on in the background while the disc is written.
    state->formatted = 1;
    state->formatted_blocks = size;
    state->background_format = 2;
    return 1;
  }
  if (profile == 0x14) {  // sequential DVD-RW becomes restricted overwrite
    state->media = media_by_profile(0x13);
    empty_disc(state);
  }
  state->formatted = 1;
  state->formatted_blocks = size;
  state->spares = profile == 0x41;
  take_time(state, 'F', immediate);
  return 1;
}

int answer_recording(struct drive_state* state, struct scsi_command* command) {
  switch (command->cdb[0]) {
    case 0x00:  // TEST UNIT READY
      if (!disc_present(state)) no_medium(state, command);
      return 0;
    case 0x03: {  // REQUEST SENSE: nothing to report
      uint8_t sense[18] = {0x70, 0, 0, 0, 0, 0, 0, 10};
      reply(command, sense, sizeof sense);
      return 0;
    }
    case 0x1b:
      return answer_start_stop(state, command);
    case 0x1e:
      state->prevent_removal = command->cdb[4] & 1;
      note(command, "prevent=%d", state->prevent_removal);
      return 1;
    case 0x55:
      return answer_mode_select(state, command);
    case 0xbb:
      note(command, "read=%u write=%u", get16(command->cdb + 2), get16(command->cdb + 4));
      return 0;
    case 0xb6:  // SET STREAMING: any speed is fine
    case 0x54:  // SEND OPC INFORMATION
      return 0;
    case 0x28:
    case 0xa8:
      answer_read(state, command);
      return 0;
    case 0x2a:
    case 0xaa:
      return answer_write(state, command);
    case 0x53:
      return answer_reserve_track(state, command);
    case 0x5d:
      return answer_cue_sheet(state, command);
    case 0x35:
      return answer_sync_cache(state, command);
    case 0x5b:
      return answer_close(state, command);
    case 0xa1:
      return answer_blank(state, command);
    case 0x04:
      return answer_format(state, command);
    default:
      return -1;
  }
}
