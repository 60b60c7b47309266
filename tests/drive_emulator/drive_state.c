// The emulated drive's folder: the kinds of media, the state file every process reads and writes under one
// lock, the sparse disc file, and the ledger of commands.
#define _GNU_SOURCE
#include <fcntl.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/file.h>
#include <time.h>
#include <unistd.h>

#include "emulated_drive.h"

// Capacities are the nominal ones of single-sided, single-layer discs (80 minutes for CD); BD-ROM and BD-R
// are 25 GB discs, whose unformatted size is BD-RE's largest format.
static const struct media_kind kMedia[] = {
    {"CD-ROM", 0x08, 359847, RECORDING_PRESSED, 0, 1},
    {"CD-R", 0x09, 359847, RECORDING_SEQUENTIAL, 0, 1},
    {"CD-RW", 0x0a, 359847, RECORDING_SEQUENTIAL, 1, 1},
    {"DVD-ROM", 0x10, 2295104, RECORDING_PRESSED, 0, 0},
    {"DVD-R", 0x11, 2298496, RECORDING_SEQUENTIAL, 0, 0},
    {"DVD-RAM", 0x12, 2295104, RECORDING_OVERWRITE, 0, 0},
    {"DVD-RW-RO", 0x13, 2298496, RECORDING_OVERWRITE, 1, 0},  // restricted overwrite (formatted)
    {"DVD-RW", 0x14, 2298496, RECORDING_SEQUENTIAL, 1, 0},    // sequential recording
    {"DVD-R-DL", 0x15, 4171712, RECORDING_SEQUENTIAL, 0, 0},
    {"DVD-R-DL-LJ", 0x16, 4171712, RECORDING_SEQUENTIAL, 0, 0},  // layer jump recording
    {"DVD+RW", 0x1a, 2295104, RECORDING_OVERWRITE, 0, 0},
    {"DVD+R", 0x1b, 2295104, RECORDING_SEQUENTIAL, 0, 0},
    {"DVD+RW-DL", 0x2a, 4173824, RECORDING_OVERWRITE, 0, 0},
    {"DVD+R-DL", 0x2b, 4173824, RECORDING_SEQUENTIAL, 0, 0},
    {"BD-ROM", 0x40, 12219392, RECORDING_PRESSED, 0, 0},
    {"BD-R", 0x41, 12219392, RECORDING_SEQUENTIAL, 0, 0},     // sequential recording mode
    {"BD-R-RRM", 0x42, 12219392, RECORDING_OVERWRITE, 0, 0},  // random recording mode: formatted so for good
    {"BD-RE", 0x43, 12219392, RECORDING_OVERWRITE, 0, 0},
};

// How long a drive takes to become ready after it loaded a disc, unless described otherwise.
static const int kDefaultReadyMs = 2000;

// The formatted size of overwritable media formatted long ago: DVD-RAM and BD-RE (and BD-R in random
// recording mode) with their default spare areas, the others whole.
static int32_t default_format_blocks(const struct media_kind* media) {
  switch (media->profile) {
    case 0x12:
      return 2236704;
    case 0x42:
    case 0x43:
      return 11826176;
    default:
      return media->blocks;
  }
}

const struct media_kind* media_by_name(const char* name) {
  for (size_t i = 0; i < sizeof kMedia / sizeof kMedia[0]; ++i)
    if (strcasecmp(kMedia[i].name, name) == 0) return &kMedia[i];
  return NULL;
}

const struct media_kind* media_by_profile(int profile) {
  for (size_t i = 0; i < sizeof kMedia / sizeof kMedia[0]; ++i)
    if (kMedia[i].profile == profile) return &kMedia[i];
  return NULL;
}

const char* drive_folder(void) {
  const char* folder = getenv("EMULATED_DRIVE_DIR");
  return folder != NULL && folder[0] == '/' ? folder : NULL;
}

static void folder_path(char* path, size_t size, const char* name) {
  snprintf(path, size, "%s/%s", drive_folder(), name);
}

int64_t now_ms(void) {
  struct timespec t;
  clock_gettime(CLOCK_REALTIME, &t);
  return (int64_t)t.tv_sec * 1000 + t.tv_nsec / 1000000;
}

void lba_to_msf(int32_t lba, uint8_t* m, uint8_t* s, uint8_t* f) {
  int32_t frames = lba + 150;
  if (lba < -150) frames = lba + 450150;  // the lead-in's negative addresses wrap to 90 minutes and more
  *m = (uint8_t)(frames / (60 * 75));
  *s = (uint8_t)(frames / 75 % 60);
  *f = (uint8_t)(frames % 75);
}

int32_t msf_to_lba(int m, int s, int f) {
  int32_t frames = (m * 60 + s) * 75 + f;
  return m >= 90 ? frames - 450150 : frames - 150;
}

int disc_present(const struct drive_state* state) { return state->media != NULL && !state->tray_open; }

int32_t usable_blocks(const struct drive_state* state) {
  if (state->media == NULL) return 0;
  if (state->formatted && state->formatted_blocks > 0) return state->formatted_blocks;
  return state->capacity > 0 ? state->capacity : state->media->blocks;
}

int media_erasable(const struct media_kind* media) {
  return media->erasable || (media->recording == RECORDING_OVERWRITE && media->profile != 0x42);
}

enum disc_status disc_status_of(const struct drive_state* state) {
  const struct media_kind* media = state->media;
  if (media->recording == RECORDING_PRESSED) return DISC_COMPLETE;
  if (media->recording == RECORDING_OVERWRITE) return state->formatted ? DISC_OTHERS : DISC_BLANK;
  if (state->finalized || state->damaged) return DISC_COMPLETE;
  // A BD-R formatted with spares reports an empty session: it is appendable with nothing recorded.
  if (state->tracks == 0 && !state->track_open && !(media->profile == 0x41 && state->formatted))
    return DISC_BLANK;
  return DISC_APPENDABLE;
}

int32_t next_track_start(const struct drive_state* state) {
  if (state->tracks == 0) return 0;
  const struct track* last = &state->track[state->tracks - 1];
  int32_t end = last->start + last->size;
  if (state->media->is_cd) {
    if (last->session == open_session(state)) return end + 150;  // the next track's pregap
    // The session's lead-out (90 s after the first session, 30 s after later ones), the next lead-in and
    // the pregap of its first track.
    return end + (last->session == 1 ? 6750 : 2250) + 4500 + 150;
  }
  int32_t unit = state->media->profile == 0x41 ? 32 : 16;  // BD clusters, DVD ECC blocks
  return (end + unit - 1) / unit * unit;
}

// The image a disc described as holding data holds: its size in blocks, or -1 when the runner made none.
static int32_t place_described_image(int32_t lba) {
  char path[4096];
  folder_path(path, sizeof path, "described.iso");
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    fprintf(stderr, "emulated drive: a disc that holds data needs %s (the runner makes it)\n", path);
    return -1;
  }
  static uint8_t chunk[64 * 2048];
  int32_t blocks = 0;
  ssize_t got;
  while ((got = read(fd, chunk, sizeof chunk)) > 0) {
    int32_t count = (int32_t)((got + 2047) / 2048);
    memset(chunk + got, 0, (size_t)count * 2048 - (size_t)got);
    disc_write(lba + blocks, count, chunk);
    blocks += count;
  }
  close(fd);
  return blocks > 0 ? blocks : -1;
}

void empty_disc(struct drive_state* state) {
  state->tracks = 0;
  state->sessions = 0;
  state->track_open = 0;
  state->reserved = 0;
  state->finalized = 0;
  state->damaged = 0;
  state->simulated_write = -1;
  state->formatted = 0;
  state->formatted_blocks = 0;
  disc_clear();
}

int apply_disc_status(struct drive_state* state, const char* status) {
  const struct media_kind* media = state->media;
  int used = strcmp(status, "appendable") == 0 || strcmp(status, "closed") == 0;
  empty_disc(state);
  state->background_format = 0;
  state->spares = 0;
  state->incremental =
      media != NULL && (media->profile == 0x11 || media->profile == 0x14 || media->profile == 0x15);
  // A disc just put in: the drive tells of the change once.
  state->attention = media != NULL;
  if (media == NULL) return 0;
  state->capacity = media->blocks;
  if (media->recording == RECORDING_OVERWRITE) {
    // DVD-RW in restricted overwrite and BD-R in random recording mode are formatted by definition; the
    // others are new until used.
    state->formatted = used || media->profile == 0x13 || media->profile == 0x42;
    if (state->formatted) {
      state->formatted_blocks = default_format_blocks(media);
      state->background_format = media->profile == 0x1a || media->profile == 0x2a ? 3 : 0;
    }
    return used && place_described_image(0) < 0 ? -1 : 0;
  }
  if (media->recording == RECORDING_PRESSED || used) {
    int32_t blocks = place_described_image(0);
    if (blocks < 0) return -1;
    state->tracks = state->sessions = 1;
    state->track[0] = (struct track){0, blocks, blocks, 1};
    state->finalized = media->recording == RECORDING_PRESSED || strcmp(status, "closed") == 0;
  }
  return 0;
}

// One "key=value" of a state or description.
static int read_key(struct drive_state* state, const char* key, const char* value) {
  long long a = 0, b = 0, c = 0, d = 0;
  if (strcmp(key, "media") == 0 || strcmp(key, "status") == 0 || strcmp(key, "saved") == 0)
    return 0;  // read first, or a mark of the state's own form
  if (strcmp(key, "tray") == 0) {
    state->tray_open = strcmp(value, "open") == 0;
  } else if (strcmp(key, "prevent") == 0) {
    state->prevent_removal = atoi(value);
  } else if (strcmp(key, "sessions") == 0) {
    // Written for the reader of the state; the tracks say it all.
  } else if (strcmp(key, "tracks") == 0) {
    state->tracks = 0;
    for (const char* p = value; *p != '\0';) {
      int used = 0;
      if (state->tracks == MAX_TRACKS || sscanf(p, "%lld+%lld/%lld@%lld%n", &a, &b, &c, &d, &used) != 4 ||
          d < 1)
        return -1;
      state->track[state->tracks++] = (struct track){(int32_t)a, (int32_t)b, (int32_t)c, (int)d};
      p += used;
      if (*p == ',') ++p;
    }
  } else if (strcmp(key, "closed_sessions") == 0) {
    state->sessions = atoi(value);
  } else if (strcmp(key, "track") == 0) {
    if (sscanf(value, "%lld,%lld,%lld", &a, &b, &c) != 3) return -1;
    state->track_open = 1;
    state->track_start = (int32_t)a;
    state->next_write = (int32_t)b;
    state->reserved = (int32_t)c;
  } else if (strcmp(key, "finalized") == 0) {
    state->finalized = atoi(value);
  } else if (strcmp(key, "damaged") == 0) {
    state->damaged = atoi(value);
  } else if (strcmp(key, "simulated_write") == 0) {
    state->simulated_write = atoi(value);
  } else if (strcmp(key, "blocks") == 0) {
    // A disc that holds less than its kind's nominal size (a 74-minute CD-R).
    state->capacity = atoi(value);
    if (state->capacity < 0 || (state->capacity == 0 && state->media != NULL)) return -1;
  } else if (strcmp(key, "formatted") == 0) {
    // Formatted long ago: a DVD+RW's background format is complete, DVD-RAM and BD-RE have their default.
    state->formatted = atoi(value);
    if (state->formatted && state->formatted_blocks == 0 && state->media != NULL)
      state->formatted_blocks = default_format_blocks(state->media);
    if (state->formatted && state->media != NULL && state->described &&
        (state->media->profile == 0x1a || state->media->profile == 0x2a))
      state->background_format = 3;
  } else if (strcmp(key, "formatted_blocks") == 0) {
    state->formatted_blocks = atoi(value);
  } else if (strcmp(key, "background_format") == 0) {
    state->background_format = atoi(value);
  } else if (strcmp(key, "spares") == 0) {
    // BD-R formatted with spare areas (SRM with defect management), before anything is written.
    state->spares = atoi(value);
    if (state->spares && !state->formatted) {
      state->formatted = 1;
      state->formatted_blocks = 11826176;
    }
  } else if (strcmp(key, "incremental") == 0) {
    state->incremental = strcmp(value, "yes") == 0 ? 1 : strcmp(value, "fails") == 0 ? 2 : 0;
  } else if (strcmp(key, "page05") == 0) {
    long long e = 0;
    if (sscanf(value, "%lld,%lld,%lld,%lld,%lld", &a, &b, &c, &d, &e) != 5) return -1;
    state->write_type = (int)a;
    state->multi_session = (int)b;
    state->test_write = (int)c;
    state->fixed_packets = (int)d;
    state->packet_size = (int32_t)e;
  } else if (strcmp(key, "cue_leadout") == 0) {
    state->cue_sent = 1;
    state->cue_leadout = atoi(value);
  } else if (strcmp(key, "busy") == 0) {
    if (sscanf(value, "%lld,%lld,%lld", &a, &b, &c) != 3) return -1;
    state->busy_kind = (int)a;
    state->busy_start_ms = b;
    state->busy_end_ms = c;
  } else if (strcmp(key, "ready_ms") == 0) {
    state->ready_ms = atoi(value);
  } else if (strcmp(key, "ready_at") == 0) {
    state->ready_at_ms = atoll(value);
  } else if (strcmp(key, "attention") == 0) {
    state->attention = atoi(value);
  } else if (strcmp(key, "fault_write_lba") == 0) {
    state->fault_write_lba = strcmp(value, "none") == 0 ? NO_FAULT : atoll(value);
  } else if (strcmp(key, "fault_read_lba") == 0) {
    state->fault_read_lba = strcmp(value, "none") == 0 ? NO_FAULT : atoll(value);
  } else if (strcmp(key, "fault_lost_after_writes") == 0) {
    state->fault_lost_after_writes = atoi(value);
  } else if (strcmp(key, "writes_seen") == 0) {
    state->writes_seen = atoi(value);
  } else if (strcmp(key, "lost") == 0) {
    state->lost = atoi(value);
  } else if (strcmp(key, "slow_ms") == 0) {
    state->slow_ms = atoi(value);
  } else if (strcmp(key, "write_ms") == 0) {
    state->write_ms = atoi(value);
  } else {
    return -1;
  }
  return 0;
}

// Calls fn(key, value) for each "key=value" line of text; stops at the first that fails.
static int for_each_key(const char* text, int (*fn)(struct drive_state*, const char*, const char*),
                        struct drive_state* state, const char* only) {
  char line[4096];
  for (const char* p = text; *p != '\0';) {
    const char* end = strchr(p, '\n');
    size_t length = end != NULL ? (size_t)(end - p) : strlen(p);
    if (length >= sizeof line) return -1;
    memcpy(line, p, length);
    line[length] = '\0';
    p += length + (end != NULL);
    char* equals = strchr(line, '=');
    if (line[0] == '\0' || line[0] == '#') continue;
    if (equals == NULL) {
      fprintf(stderr, "emulated drive: a line without '=': %s\n", line);
      return -1;
    }
    *equals = '\0';
    if (only != NULL && strcmp(line, only) != 0) continue;
    if (fn(state, line, equals + 1) != 0) {
      fprintf(stderr, "emulated drive: cannot use %s=%s\n", line, equals + 1);
      return -1;
    }
  }
  return 0;
}

static int read_media(struct drive_state* state, const char* key, const char* value) {
  (void)key;
  if (strcmp(value, "none") == 0) {
    state->media = NULL;
    return 0;
  }
  state->media = media_by_name(value);
  return state->media != NULL ? 0 : -1;
}

static int read_status(struct drive_state* state, const char* key, const char* value) {
  (void)key;
  if (strcmp(value, "blank") != 0 && strcmp(value, "appendable") != 0 && strcmp(value, "closed") != 0)
    return -1;
  return apply_disc_status(state, value);
}

int read_state_text(const char* text, struct drive_state* state) {
  memset(state, 0, sizeof *state);
  state->fault_write_lba = state->fault_read_lba = NO_FAULT;
  state->fault_lost_after_writes = -1;
  state->simulated_write = -1;
  state->ready_ms = kDefaultReadyMs;
  // The media first, a described status next (it makes the disc), then everything else over it.
  // A description has no "saved" line: its disc is made from its status, blank when it names none.
  if (for_each_key(text, read_media, state, "media") != 0) return -1;
  if (strstr(text, "saved=1\n") == NULL) {
    if (apply_disc_status(state, "blank") != 0) return -1;
    state->described = 1;
    if (for_each_key(text, read_status, state, "status") != 0) return -1;
  }
  return for_each_key(text, read_key, state, NULL);
}

void write_state_text(const struct drive_state* state, char* text, size_t size) {
  size_t used = 0;
#define EMIT(...) used += (size_t)snprintf(text + used, used < size ? size - used : 0, __VA_ARGS__)
  EMIT("saved=1\nmedia=%s\ntray=%s\nprevent=%d\n", state->media != NULL ? state->media->name : "none",
       state->tray_open ? "open" : "closed", state->prevent_removal);
  EMIT("blocks=%d\n", state->capacity);
  // Each complete track as start+size/recorded@session; the closed sessions, and for the reader of the
  // state each of them as the start of its first track and the blocks up to its last track's end.
  EMIT("tracks=");
  for (int i = 0; i < state->tracks; ++i)
    EMIT("%s%d+%d/%d@%d", i > 0 ? "," : "", state->track[i].start, state->track[i].size,
         state->track[i].recorded, state->track[i].session);
  EMIT("\nclosed_sessions=%d\nsessions=", state->sessions);
  for (int session = 1, i = 0; session <= state->sessions; ++session) {
    int first = i;
    while (i < state->tracks && state->track[i].session == session) ++i;
    if (i > first)
      EMIT("%s%d+%d", session > 1 ? "," : "", state->track[first].start,
           state->track[i - 1].start + state->track[i - 1].size - state->track[first].start);
  }
  EMIT("\n");
  if (state->track_open) EMIT("track=%d,%d,%d\n", state->track_start, state->next_write, state->reserved);
  EMIT("finalized=%d\ndamaged=%d\nsimulated_write=%d\n", state->finalized, state->damaged,
       state->simulated_write);
  EMIT("formatted=%d\nformatted_blocks=%d\nbackground_format=%d\n", state->formatted, state->formatted_blocks,
       state->background_format);
  if (state->spares) EMIT("spares=1\n");
  EMIT("incremental=%s\n", state->incremental == 1 ? "yes" : state->incremental == 2 ? "fails" : "no");
  EMIT("page05=%d,%d,%d,%d,%d\n", state->write_type, state->multi_session, state->test_write,
       state->fixed_packets, state->packet_size);
  if (state->cue_sent) EMIT("cue_leadout=%d\n", state->cue_leadout);
  if (state->busy_kind != 0)
    EMIT("busy=%d,%lld,%lld\n", state->busy_kind, (long long)state->busy_start_ms,
         (long long)state->busy_end_ms);
  if (state->fault_write_lba != NO_FAULT) EMIT("fault_write_lba=%lld\n", (long long)state->fault_write_lba);
  if (state->fault_read_lba != NO_FAULT) EMIT("fault_read_lba=%lld\n", (long long)state->fault_read_lba);
  EMIT("fault_lost_after_writes=%d\nwrites_seen=%d\nlost=%d\n", state->fault_lost_after_writes,
       state->writes_seen, state->lost);
  EMIT("slow_ms=%d\nwrite_ms=%d\nready_ms=%d\nready_at=%lld\nattention=%d\n", state->slow_ms, state->write_ms,
       state->ready_ms, (long long)state->ready_at_ms, state->attention);
#undef EMIT
}

static int read_file(const char* path, char* text, size_t size) {
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  size_t used = 0;
  ssize_t got;
  while (used + 1 < size && (got = read(fd, text + used, size - 1 - used)) > 0) used += (size_t)got;
  close(fd);
  text[used] = '\0';
  return 0;
}

// Replaces path by text in one rename, so a reader never sees half a file.
static int write_file(const char* path, const char* text) {
  char temporary[4200];
  snprintf(temporary, sizeof temporary, "%s.%d", path, (int)getpid());
  int fd = open(temporary, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return -1;
  size_t length = strlen(text);
  int ok = write(fd, text, length) == (ssize_t)length;
  close(fd);
  if (!ok || rename(temporary, path) != 0) {
    unlink(temporary);
    return -1;
  }
  return 0;
}

// Threads of a process take turns here; processes take turns on the folder's lock file.
static pthread_mutex_t g_command_mutex = PTHREAD_MUTEX_INITIALIZER;

int with_drive_state(int (*fn)(struct drive_state*, void*), void* context) {
  if (drive_folder() == NULL) return -1;
  char path[4096], lock_path[4096];
  static char text[65536];
  folder_path(path, sizeof path, "state");
  folder_path(lock_path, sizeof lock_path, "state.lock");
  pthread_mutex_lock(&g_command_mutex);
  int lock = open(lock_path, O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (lock >= 0) flock(lock, LOCK_EX);
  struct drive_state state;
  int result = -1;
  if (read_file(path, text, sizeof text) == 0 && read_state_text(text, &state) == 0) {
    result = 0;
    if (fn(&state, context) || state.described) {
      write_state_text(&state, text, sizeof text);
      write_file(path, text);
    }
  }
  if (lock >= 0) close(lock);
  pthread_mutex_unlock(&g_command_mutex);
  return result;
}

static int open_disc(void) {
  char path[4096];
  folder_path(path, sizeof path, "disc");
  return open(path, O_RDWR | O_CREAT | O_CLOEXEC, 0666);
}

// Every disc starts at CD's first pregap, LBA -150, so CD and the others share one layout.
static off_t disc_offset(int32_t lba) { return ((off_t)lba + 150) * 2048; }

int disc_read(int32_t lba, int32_t blocks, uint8_t* data) {
  int fd = open_disc();
  if (fd < 0) return -1;
  size_t size = (size_t)blocks * 2048;
  memset(data, 0, size);
  ssize_t got = pread(fd, data, size, disc_offset(lba));
  close(fd);
  return got < 0 ? -1 : 0;  // a short read is unwritten blocks: zeros
}

int disc_write(int32_t lba, int32_t blocks, const uint8_t* data) {
  int fd = open_disc();
  if (fd < 0) return -1;
  size_t size = (size_t)blocks * 2048;
  ssize_t done = pwrite(fd, data, size, disc_offset(lba));
  close(fd);
  return done == (ssize_t)size ? 0 : -1;
}

void disc_clear(void) {
  if (drive_folder() == NULL) return;
  int fd = open_disc();
  if (fd < 0) return;
  if (ftruncate(fd, 0) != 0) {
    // An unwritable disc file keeps its old blocks; the state still says what the disc holds.
  }
  close(fd);
}

void ledger_append(const char* line) {
  char path[4096];
  folder_path(path, sizeof path, "ledger");
  int fd = open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return;
  char buffer[512];
  int length = snprintf(buffer, sizeof buffer, "%s\n", line);
  if (length > (int)sizeof buffer - 1) length = (int)sizeof buffer - 1;
  // One write per line: lines of several processes never mix.
  if (write(fd, buffer, (size_t)length) != length) {
    // A full disk loses ledger lines; the tests then fail on what is missing.
  }
  close(fd);
}
