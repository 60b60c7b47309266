// The emulated drive's answers to the commands that tell about it and its disc: INQUIRY, GET CONFIGURATION,
// MODE SENSE, READ DISC/TRACK INFORMATION, READ TOC, READ CAPACITY, READ FORMAT CAPACITIES, READ DISC
// STRUCTURE, GET PERFORMANCE, READ BUFFER CAPACITY. The fields are those libburn 1.5.4 reads (mmc.c,
// spc.c); the rest stay zero.
#include <string.h>

#include "emulated_drive.h"

// The drive's buffer, as READ BUFFER CAPACITY tells it (libburn pauses writes by it).
static const uint32_t kBufferBytes = 4 * 1024 * 1024;

static int is_dvd_minus_r(int profile) { return profile == 0x11 || profile == 0x14 || profile == 0x15; }
static int is_bd(int profile) { return profile >= 0x40 && profile <= 0x43; }

static void answer_inquiry(struct scsi_command* command) {
  if (command->cdb[1] & 1) {  // vital product data pages
    check_condition(command, 5, 0x24, 0);
    return;
  }
  uint8_t data[36] = {0x05, 0x80, 0x05, 0x32, 31};  // CD/DVD device, removable, SPC-3
  memcpy(data + 8, "TESTBED EMULATED MMC RW 1.00", 28);
  reply(command, data, sizeof data);
}

// A feature descriptor's header; returns its address for the data that follows.
static uint8_t* feature(uint8_t* at, int code, int current, int version, int length) {
  put16(at, (uint32_t)code);
  at[2] = (uint8_t)(version << 2 | (code <= 3) << 1 | (current ? 1 : 0));
  at[3] = (uint8_t)length;
  return at + 4;
}

static void answer_configuration(const struct drive_state* state, struct scsi_command* command) {
  static const int kProfiles[] = {0x43, 0x42, 0x41, 0x40, 0x2b, 0x2a, 0x1b, 0x1a, 0x16,
                                  0x15, 0x14, 0x13, 0x12, 0x11, 0x10, 0x0a, 0x09, 0x08};
  uint8_t data[512];
  memset(data, 0, sizeof data);
  int profile = disc_present(state) ? state->media->profile : 0;
  int finalized = disc_present(state) && disc_status_of(state) == DISC_COMPLETE;
  int cd_writer = (profile == 0x09 || profile == 0x0a) && !finalized;
  int dvd_r = is_dvd_minus_r(profile);
  int rt = command->cdb[1] & 3;
  uint32_t first = get16(command->cdb + 2);
  uint8_t* at = data + 8;
  // Each feature: its code, whether it is current, its descriptor. rt 1 asks for the current ones only,
  // rt 2 for the one named.
  struct {
    int code, current;
  } features[] = {
      {0x0000, 1},
      {0x0001, 1},
      {0x0003, 1},
      // Incremental streaming writable: CD-R/RW, and DVD-R/-RW whose drive offers it for this disc.
      {0x0021, (cd_writer || (dvd_r && state->incremental != 0)) && !finalized},
      {0x0023, profile == 0x1a || profile == 0x2a || profile == 0x12 || profile == 0x13 || profile == 0x14 ||
                   profile == 0x41 || profile == 0x43},
      {0x002d, cd_writer},
      {0x002e, cd_writer},
      {0x002f, dvd_r && !finalized},
      // The kinds this drive reads but libburn does not write: BD-R in random recording mode (random
      // writable, BD read and write), DVD-R DL in layer jump recording, DVD+RW DL.
      {0x0020, profile == 0x42},
      {0x0033, profile == 0x16 && !finalized},
      {0x003a, profile == 0x2a},
      {0x0040, is_bd(profile)},
      {0x0041, profile == 0x41 || profile == 0x42 || profile == 0x43},
  };
  for (size_t i = 0; i < sizeof features / sizeof features[0]; ++i) {
    int code = features[i].code;
    if ((uint32_t)code < first || (rt == 1 && !features[i].current) || (rt == 2 && (uint32_t)code != first))
      continue;
    uint8_t* body;
    switch (code) {
      case 0x0000:
        body = feature(at, code, 1, 0, 4 * (int)(sizeof kProfiles / sizeof kProfiles[0]));
        for (size_t p = 0; p < sizeof kProfiles / sizeof kProfiles[0]; ++p, body += 4) {
          put16(body, (uint32_t)kProfiles[p]);
          body[2] = kProfiles[p] == profile;
        }
        break;
      case 0x0001:
        body = feature(at, code, 1, 1, 8);
        put32(body, 1);  // SCSI family
        body += 8;
        break;
      case 0x0003:
        body = feature(at, code, 1, 0, 4);
        body[0] = 1 << 5 | 0x08 | 0x01;  // tray, eject, lock
        body += 4;
        break;
      case 0x0021:
        body = feature(at, code, features[i].current, 1, 8);
        put16(body, 0x0100);  // data block type 8, mode 1
        body[2] = 1;          // BUF
        body[3] = 1;          // one link size
        body[4] = cd_writer ? 7 : 16;
        body += 8;
        break;
      case 0x0023:
        body = feature(at, code, features[i].current, 1, 8);
        body[0] = is_bd(profile) ? 0x03 : 0;  // BD: full and quick certification
        body += 8;
        break;
      case 0x002d:
        body = feature(at, code, features[i].current, 2, 4);
        body[0] = 0x40 | 0x04 | 0x02;  // BUF, test write, CD-RW
        body += 4;
        break;
      case 0x002e:
        body = feature(at, code, features[i].current, 0, 4);
        body[0] = 0x40 | 0x20 | 0x04;  // BUF, SAO, test write
        body += 4;
        break;
      case 0x0020:
        body = feature(at, code, features[i].current, 1, 12);
        put32(body, (uint32_t)usable_blocks(state) - 1);  // the last logical block
        put32(body + 4, 2048);
        put16(body + 8, 32);  // blocking: a cluster
        body += 12;
        break;
      case 0x0033:
        body = feature(at, code, features[i].current, 0, 8);
        body[7] = 1;  // one link size
        body += 8;
        break;
      case 0x003a:
        body = feature(at, code, features[i].current, 0, 4);
        body[0] = 1;  // write
        body += 4;
        break;
      case 0x0040:
      case 0x0041:
        body = feature(at, code, features[i].current, code == 0x0040 ? 1 : 2, code == 0x0040 ? 28 : 24);
        body += code == 0x0040 ? 28 : 24;
        break;
      default:  // 0x002f
        body = feature(at, code, features[i].current, 1, 4);
        body[0] = 0x40 | 0x04 | 0x02;  // BUF, test write, DVD-RW
        body += 4;
        break;
    }
    at = body;
  }
  put32(data, (uint32_t)(at - data - 4));
  put16(data + 6, (uint32_t)profile);
  reply(command, data, (uint32_t)(at - data));
}

static void answer_mode_sense(const struct drive_state* state, struct scsi_command* command) {
  uint8_t data[80];
  memset(data, 0, sizeof data);
  uint8_t* page = data + 8;
  int code = command->cdb[2] & 0x3f;
  note(command, "page=%02X", code);
  int length;
  if (code == 0x2a) {  // capabilities: every CD and DVD read and write, a 4 MiB buffer, a tray
    length = 28;
    page[2] = 0x3f;
    page[3] = 0x37;
    page[4] = 0x80;
    page[6] = 0x29 | (state->prevent_removal ? 0x02 : 0);
    put16(page + 8, 11080);
    put16(page + 10, 256);
    put16(page + 12, kBufferBytes / 1024);
    put16(page + 14, 11080);
    put16(page + 18, 11080);
    put16(page + 20, 11080);
  } else if (code == 0x05) {  // write parameters, as last selected
    length = 0x32;
    page[2] = (uint8_t)(0x40 | state->test_write << 4 | state->write_type);
    page[3] = (uint8_t)(state->multi_session << 6 | 5);
    page[4] = 8;
    page[5] = 16;
  } else if (code == 0x01) {  // read error recovery
    length = 10;
    page[3] = 1;
  } else {
    check_condition(command, 5, 0x24, 0);
    return;
  }
  page[0] = (uint8_t)code;
  page[1] = (uint8_t)length;
  put16(data, (uint32_t)(6 + 2 + length));
  reply(command, data, (uint32_t)(8 + 2 + length));
}

// The tracks of sequential media: the complete ones and, on a disc that is not complete, the incomplete
// one being written or the invisible one after them. Media written in place hold one track.
static int track_count(const struct drive_state* state) {
  if (state->media->recording == RECORDING_OVERWRITE) return 1;
  return state->tracks + (disc_status_of(state) != DISC_COMPLETE);
}

// The sessions the disc reports: the closed ones and, on a disc that is not complete, the open one.
static int session_count(const struct drive_state* state) {
  if (state->media->recording == RECORDING_OVERWRITE) return 1;
  return state->sessions + (disc_status_of(state) != DISC_COMPLETE);
}

// The session of track number (1-based) on sequential media.
static int session_of_track(const struct drive_state* state, int number) {
  return number <= state->tracks ? state->track[number - 1].session : open_session(state);
}

// The first track of session (1-based) on sequential media; 0 when the session does not exist.
static int first_track_of_session(const struct drive_state* state, int session) {
  if (session < 1 || session > session_count(state)) return 0;
  for (int i = 0; i < state->tracks; ++i)
    if (state->track[i].session == session) return i + 1;
  return state->tracks + 1;  // the open session, empty so far: its invisible track
}

static void answer_disc_information(const struct drive_state* state, struct scsi_command* command) {
  if (!disc_present(state)) {
    no_medium(state, command);
    return;
  }
  uint8_t data[34];
  memset(data, 0, sizeof data);
  enum disc_status status = disc_status_of(state);
  int sessions = session_count(state);
  int tracks = track_count(state);
  int first = state->media->recording == RECORDING_OVERWRITE ? 1 : first_track_of_session(state, sessions);
  // The last session's state: empty, incomplete (a track written or reserved, or a complete one in it),
  // damaged (a track reserved for one go left short), complete.
  int last_state = 3;
  if (state->damaged)
    last_state = 2;
  else if (status == DISC_BLANK || status == DISC_APPENDABLE)
    last_state = state->track_open || first <= state->tracks ? 1 : 0;
  put16(data, 32);
  data[2] = (uint8_t)((media_erasable(state->media) ? 0x10 : 0) | last_state << 2 | status);
  data[3] = 1;
  data[4] = (uint8_t)sessions;
  data[5] = (uint8_t)first;
  data[6] = (uint8_t)tracks;
  data[7] = 0x20;  // unrestricted use
  if (state->media->profile == 0x1a || state->media->profile == 0x2a)
    data[7] |= (uint8_t)state->background_format;
  data[9] = (uint8_t)(sessions >> 8);
  data[10] = (uint8_t)(first >> 8);
  data[11] = (uint8_t)(tracks >> 8);
  // Where the next session's lead-in starts and the last possible lead-out: all ones once nothing can follow.
  if (status == DISC_COMPLETE) {
    memset(data + 16, 0xff, 8);
  } else if (state->media->is_cd) {  // as MSF; on a blank CD the ATIP's lead-in start
    lba_to_msf(status == DISC_BLANK ? -11634 : next_track_start(state) - 4650, data + 17, data + 18,
               data + 19);
    lba_to_msf(usable_blocks(state), data + 21, data + 22, data + 23);
  } else {
    put32(data + 16, (uint32_t)next_track_start(state));
    put32(data + 20, (uint32_t)usable_blocks(state));
  }
  reply(command, data, sizeof data);
}

// Fills a READ TRACK INFORMATION reply for track number (1-based); 0 when there is no such track.
static int describe_track(const struct drive_state* state, int number, uint8_t* data) {
  const struct media_kind* media = state->media;
  if (number < 1 || number > track_count(state)) return 0;
  put16(data, 46);
  data[2] = (uint8_t)number;
  data[32] = (uint8_t)(number >> 8);
  data[5] = 4;  // data track, recorded uninterrupted
  if (media->recording == RECORDING_OVERWRITE) {
    data[3] = 1;
    data[6] = 0x01;
    data[7] = 0x01;
    put32(data + 16, (uint32_t)usable_blocks(state));
    put32(data + 24, (uint32_t)usable_blocks(state));
    return 1;
  }
  int session = session_of_track(state, number);
  data[3] = (uint8_t)session;
  data[33] = (uint8_t)(session >> 8);
  if (number <= state->tracks) {
    const struct track* track = &state->track[number - 1];
    // The last track of a disc left damaged: the damage bit, and no address to write at.
    if (state->damaged && number == state->tracks) data[5] |= 0x20;
    data[6] = 0x01;                            // data mode 1
    data[7] = track->recorded > 0 ? 0x02 : 0;  // last recorded address valid
    put32(data + 8, (uint32_t)track->start);
    put32(data + 24, (uint32_t)track->size);
    put32(data + 28, (uint32_t)(track->start + track->recorded - 1));
    return 1;
  }
  // The track being written, or the invisible one where the next track starts.
  int32_t start = state->track_open ? state->track_start : next_track_start(state);
  int32_t next = state->track_open ? state->next_write : start;
  int32_t end = state->reserved > 0 ? start + state->reserved : usable_blocks(state);
  int32_t free_blocks = end > next ? end - next : 0;
  data[6] = (uint8_t)((state->reserved > 0 ? 0x80 : 0) | (next > start ? 0 : 0x40) | 0x01);
  if (is_dvd_minus_r(media->profile) && state->write_type == 0 && state->incremental != 0) {
    data[6] |= 0x20 | 0x10;  // incremental, fixed packets of 16 blocks
    put32(data + 20, 16);
  }
  data[7] = (uint8_t)((free_blocks > 0 ? 0x01 : 0) | (next > start ? 0x02 : 0));
  put32(data + 8, (uint32_t)start);
  put32(data + 12, (uint32_t)next);
  put32(data + 16, (uint32_t)free_blocks);
  put32(data + 24, (uint32_t)(end - start));
  put32(data + 28, (uint32_t)(next > start ? next - 1 : 0));
  return 1;
}

// The track whose blocks hold lba on sequential media, the incomplete one from its start to the disc's
// end; 0 when none does (a gap between sessions, or beyond the disc).
static int track_holding(const struct drive_state* state, int32_t lba) {
  for (int i = 0; i < state->tracks; ++i)
    if (lba >= state->track[i].start && lba < state->track[i].start + state->track[i].size) return i + 1;
  if (disc_status_of(state) == DISC_COMPLETE) return 0;
  int32_t start = state->track_open ? state->track_start : next_track_start(state);
  return lba >= start && lba < usable_blocks(state) ? state->tracks + 1 : 0;
}

static void answer_track_information(const struct drive_state* state, struct scsi_command* command) {
  if (!disc_present(state)) {
    no_medium(state, command);
    return;
  }
  int type = command->cdb[1] & 3;
  uint32_t number = get32(command->cdb + 2);
  note(command, "%s=%d", type == 0 ? "lba" : type == 1 ? "track" : "session", (int)number);
  int sequential = state->media->recording == RECORDING_SEQUENTIAL;
  int track = (int)number;
  if (type == 0) {  // the track holding a block
    track = sequential ? track_holding(state, (int32_t)number)
                       : ((int32_t)number >= 0 && (int32_t)number < usable_blocks(state));
    if (track == 0) {
      check_condition(command, 5, 0x21, 0);  // LOGICAL BLOCK ADDRESS OUT OF RANGE
      return;
    }
  } else if (type == 2) {  // the first track of a session
    track = sequential ? first_track_of_session(state, (int)number) : number == 1;
  } else if (number == 0xff && sequential) {
    track = disc_status_of(state) == DISC_COMPLETE ? 0 : track_count(state);  // the invisible track
  }
  uint8_t data[48];
  memset(data, 0, sizeof data);
  if (type == 3 || !describe_track(state, track, data)) {
    check_condition(command, 5, 0x24, 0);
    return;
  }
  reply(command, data, sizeof data);
}

// One full-TOC entry of a CD: session, ADR 1 and a data track's control, point, and an address as MSF.
static uint8_t* toc_entry(uint8_t* at, int session, int point, int pmin, int psec, int pframe) {
  memset(at, 0, 11);
  at[0] = (uint8_t)session;
  at[1] = 0x14;
  at[3] = (uint8_t)point;
  at[8] = (uint8_t)pmin;
  at[9] = (uint8_t)psec;
  at[10] = (uint8_t)pframe;
  return at + 11;
}

static uint8_t* toc_entry_at(uint8_t* at, int session, int point, int32_t lba) {
  uint8_t m, sec, f;
  lba_to_msf(lba, &m, &sec, &f);
  return toc_entry(at, session, point, m, sec, f);
}

static void put_address(uint8_t* at, int32_t lba, int msf) {
  if (msf) {
    at[0] = 0;
    lba_to_msf(lba, at + 1, at + 2, at + 3);
  } else {
    put32(at, (uint32_t)lba);
  }
}

static void answer_toc(const struct drive_state* state, struct scsi_command* command) {
  if (!disc_present(state)) {
    no_medium(state, command);
    return;
  }
  int format = command->cdb[2] & 0x0f;
  int msf = (command->cdb[1] & 2) != 0;
  int first_asked = command->cdb[6];
  note(command, "format=%d", format);
  if (format == 0 && first_asked != 0) note(command, "track=%d", first_asked);
  const struct media_kind* media = state->media;
  // The table lists the tracks of the closed sessions; media written in place hold one track.
  struct track whole = {0, usable_blocks(state), usable_blocks(state), 1};
  const struct track* list = media->recording == RECORDING_OVERWRITE ? &whole : state->track;
  int sessions = media->recording == RECORDING_OVERWRITE ? 1 : state->sessions;
  int tracks = 0;
  while (media->recording == RECORDING_OVERWRITE ? tracks < 1
                                                 : tracks < state->tracks && list[tracks].session <= sessions)
    ++tracks;
  if ((format == 4 && !(media->is_cd && media->profile != 0x08)) || format > 4 || format == 3 ||
      (format == 2 && !media->is_cd) || (format != 4 && tracks == 0) ||
      (format == 0 && first_asked > tracks && first_asked != 0xaa)) {
    check_condition(command, 5, 0x24, 0);
    return;
  }
  uint8_t data[2048];
  memset(data, 0, sizeof data);
  uint8_t* at = data + 4;
  int32_t leadout = list[tracks - 1].start + list[tracks - 1].size;
  if (format == 0) {  // the tracks from the one asked for on, and the lead-out
    data[2] = 1;
    data[3] = (uint8_t)tracks;
    int from = first_asked == 0xaa ? tracks : first_asked == 0 ? 0 : first_asked - 1;
    for (int i = from; i <= tracks; ++i, at += 8) {
      at[1] = 0x14;
      at[2] = (uint8_t)(i < tracks ? i + 1 : 0xaa);
      put_address(at + 4, i < tracks ? list[i].start : leadout, msf);
    }
  } else if (format == 1) {  // the first track of the last closed session
    int first = 1;
    for (int i = 0; i < tracks; ++i)
      if (list[i].session == sessions && (i == 0 || list[i - 1].session != sessions)) first = i + 1;
    data[2] = 1;
    data[3] = (uint8_t)sessions;
    at[1] = 0x14;
    at[2] = (uint8_t)first;
    put_address(at + 4, list[first - 1].start, msf);
    at += 8;
  } else if (format == 2) {  // CD full TOC: A0, A1, A2 and the tracks of each session
    data[2] = 1;
    data[3] = (uint8_t)sessions;
    for (int s = 1, i = 0; s <= sessions; ++s) {
      int first = i;
      while (i < tracks && list[i].session == s) ++i;
      if (i == first) continue;
      at = toc_entry(at, s, 0xa0, first + 1, 0, 0);
      at = toc_entry(at, s, 0xa1, i, 0, 0);
      at = toc_entry_at(at, s, 0xa2, list[i - 1].start + list[i - 1].size);
      for (int t = first; t < i; ++t) at = toc_entry_at(at, s, t + 1, list[t].start);
    }
  } else {  // ATIP of a recordable CD: lead-in start 97:26:66, the last possible lead-out
    at[0] = 0x80 | 0x40 | 0x05;
    at[2] = (uint8_t)(0x80 | (media->erasable ? 0x40 : 0));
    lba_to_msf(-11634, at + 4, at + 5, at + 6);
    lba_to_msf(usable_blocks(state), at + 8, at + 9, at + 10);
    at += 24;
  }
  put16(data, (uint32_t)(at - data - 2));
  reply(command, data, (uint32_t)(at - data));
}

static void answer_capacity(const struct drive_state* state, struct scsi_command* command) {
  if (!disc_present(state)) {
    no_medium(state, command);
    return;
  }
  int32_t last = 0;  // the last recorded block; 0 when nothing is recorded
  if (state->media->recording == RECORDING_OVERWRITE) {
    last = state->formatted ? usable_blocks(state) - 1 : 0;
  } else {
    for (int i = 0; i < state->tracks; ++i)
      if (state->track[i].recorded > 0) last = state->track[i].start + state->track[i].recorded - 1;
    if (state->track_open && state->next_write > state->track_start) last = state->next_write - 1;
  }
  uint8_t data[8];
  put32(data, (uint32_t)last);
  put32(data + 4, 2048);
  reply(command, data, sizeof data);
}

static struct format_descriptor* add_format(struct format_descriptor* at, const struct format_descriptor* end,
                                            int type, uint32_t blocks, uint32_t parameter) {
  if (at < end) *at++ = (struct format_descriptor){type, blocks, parameter};
  return at;
}

int offered_formats(const struct drive_state* state, struct format_descriptor* formats, int max) {
  struct format_descriptor *at = formats, *end = formats + max;
  const struct media_kind* media = state->media;
  switch (media->profile) {
    case 0x1a:  // DVD+RW and DVD+RW DL: the full format
    case 0x2a:
      at = add_format(at, end, 0x26, (uint32_t)media->blocks, 0);
      break;
    case 0x12:  // DVD-RAM: the default spare areas, none, and a spare area expansion
      at = add_format(at, end, 0x00, 2236704, 2048);
      at = add_format(at, end, 0x00, 2295104, 2048);
      at = add_format(at, end, 0x01, 2226976, 2048);
      break;
    case 0x14:  // sequential DVD-RW: to restricted overwrite, fully or quickly
      at = add_format(at, end, 0x10, (uint32_t)media->blocks, 16);
      at = add_format(at, end, 0x15, (uint32_t)media->blocks, 16);
      break;
    case 0x13:  // restricted overwrite: reformat fully or quickly (the quick size is the writable one)
      at = add_format(at, end, 0x00, (uint32_t)media->blocks, 16);
      at = add_format(at, end, 0x10, (uint32_t)media->blocks, 16);
      at = add_format(at, end, 0x15, (uint32_t)usable_blocks(state), 16);
      break;
    case 0x43:  // BD-RE: the default spare areas first, then sizes with certification, then none
      at = add_format(at, end, 0x00, 11826176, 0x3000);
      at = add_format(at, end, 0x30, 11826176, 0x3000);
      at = add_format(at, end, 0x30, 11564032, 0x5000);
      at = add_format(at, end, 0x30, 12088320, 0x1000);
      at = add_format(at, end, 0x31, 12219392, 0x800);
      break;
    case 0x41:  // BD-R: sequential recording with spare areas, before anything is written
      if (!state->formatted && state->tracks == 0 && !state->track_open) {
        at = add_format(at, end, 0x00, 11826176, 0x3000);
        at = add_format(at, end, 0x32, 11826176, 0x3000);
        at = add_format(at, end, 0x32, 11564032, 0x5000);
        at = add_format(at, end, 0x32, 12088320, 0x1000);
      }
      break;
    default:
      break;
  }
  return (int)(at - formats);
}

static void answer_format_capacities(const struct drive_state* state, struct scsi_command* command) {
  uint8_t data[128];
  memset(data, 0, sizeof data);
  uint8_t* at = data + 4;
  if (!disc_present(state)) {
    put32(at, 0xffffffff);
    at[4] = 3;  // no media present
    put16(at + 6, 2048);
    data[3] = 8;
    reply(command, data, 12);
    return;
  }
  const struct media_kind* media = state->media;
  int unformatted = (media->recording == RECORDING_OVERWRITE || media->profile == 0x41) && !state->formatted;
  // The current capacity: unformatted media tell the most they hold, formatted ones their format.
  put32(at, (uint32_t)(unformatted ? media->blocks : usable_blocks(state)));
  at[4] = unformatted ? 1 : 2;
  put16(at + 6, 2048);
  at += 8;
  struct format_descriptor formats[MAX_FORMATS];
  int count = offered_formats(state, formats, MAX_FORMATS);
  for (int i = 0; i < count; ++i, at += 8) {
    put32(at, formats[i].blocks);
    at[4] = (uint8_t)(formats[i].type << 2);
    at[5] = (uint8_t)(formats[i].parameter >> 16);
    at[6] = (uint8_t)(formats[i].parameter >> 8);
    at[7] = (uint8_t)formats[i].parameter;
  }
  data[3] = (uint8_t)(at - data - 4);
  reply(command, data, (uint32_t)(at - data));
}

static void answer_disc_structure(const struct drive_state* state, struct scsi_command* command) {
  int format = command->cdb[7];
  note(command, "format=%02X", format);
  if (!disc_present(state)) {
    no_medium(state, command);
    return;
  }
  int profile = state->media->profile;
  uint8_t data[256];
  memset(data, 0, sizeof data);
  uint8_t* body = data + 4;
  uint32_t length;
  if (format == 0x00 && is_bd(profile)) {  // BD disc information: "DI", maker and type of the disc
    memcpy(body, "DI", 2);
    memcpy(body + 100, "TESTBD", 6);
    memcpy(body + 106, "E01", 3);
    length = 112;
  } else if ((format == 0x00 || format == 0x10) && !state->media->is_cd && !is_bd(profile)) {
    // DVD physical format: book type, layers, the data area
    static const struct {
      int profile, book;
    } kBooks[] = {{0x10, 0}, {0x11, 2}, {0x12, 1},  {0x13, 3},  {0x14, 3}, {0x15, 2},
                  {0x16, 2}, {0x1a, 9}, {0x1b, 10}, {0x2a, 13}, {0x2b, 14}};
    for (size_t i = 0; i < sizeof kBooks / sizeof kBooks[0]; ++i)
      if (kBooks[i].profile == profile) body[0] = (uint8_t)(kBooks[i].book << 4 | 1);
    body[1] = 0x0f;
    int layers = profile == 0x15 || profile == 0x16 || profile == 0x2a || profile == 0x2b ? 2 : 1;
    body[2] = (uint8_t)((layers - 1) << 5 | 0x02);
    put32(body + 4, 0x30000);
    put32(body + 8, 0x30000 + (uint32_t)state->media->blocks - 1);
    memcpy(body + 19, "TESTBED E01", 11);
    length = 32;
  } else if (format == 0x0a && (profile == 0x41 || profile == 0x42 || profile == 0x43) && state->formatted) {
    put32(body + 4, 0x3000);  // free spare blocks
    put32(body + 8, 0x3000);  // allocated spare blocks
    length = 12;
  } else {
    check_condition(command, 5, 0x24, 0);
    return;
  }
  put16(data, length + 2);
  reply(command, data, length + 4);
}

int answer_information(struct drive_state* state, struct scsi_command* command) {
  switch (command->cdb[0]) {
    case 0x12:
      answer_inquiry(command);
      return 0;
    case 0x46:
      answer_configuration(state, command);
      return 0;
    case 0x5a:
      answer_mode_sense(state, command);
      return 0;
    case 0x51:
      answer_disc_information(state, command);
      return 0;
    case 0x52:
      answer_track_information(state, command);
      return 0;
    case 0x43:
      answer_toc(state, command);
      return 0;
    case 0x25:
      answer_capacity(state, command);
      return 0;
    case 0x23:
      answer_format_capacities(state, command);
      return 0;
    case 0xad:
      answer_disc_structure(state, command);
      return 0;
    case 0xac: {  // GET PERFORMANCE: no descriptors, so libburn asks the drive for its maximum
      uint8_t data[8] = {0, 0, 0, 4};
      reply(command, data, sizeof data);
      return 0;
    }
    case 0x5c: {  // READ BUFFER CAPACITY: an empty buffer
      uint8_t data[12] = {0, 10};
      put32(data + 4, kBufferBytes);
      put32(data + 8, kBufferBytes);
      reply(command, data, sizeof data);
      return 0;
    }
    case 0x4a: {  // GET EVENT STATUS NOTIFICATION: no event
      uint8_t data[4] = {0, 2, 0x80, 0};
      reply(command, data, sizeof data);
      return 0;
    }
    default:
      return -1;
  }
}
