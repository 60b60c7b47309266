// SG_IO on the emulated drive: one command at a time against the drive's state, its CHECK CONDITION and
// sense data as the sr driver passes them on, and the ledger line of every command.
#define _GNU_SOURCE
#include <errno.h>
#include <linux/cdrom.h>
#include <scsi/sg.h>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include "emulated_drive.h"

// The names the ledger gives the operation codes.
static const struct {
  uint8_t code;
  const char* name;
} kNames[] = {
    {0x00, "TEST UNIT READY"},
    {0x03, "REQUEST SENSE"},
    {0x04, "FORMAT UNIT"},
    {0x12, "INQUIRY"},
    {0x1b, "START STOP UNIT"},
    {0x1e, "PREVENT ALLOW MEDIUM REMOVAL"},
    {0x23, "READ FORMAT CAPACITIES"},
    {0x25, "READ CAPACITY"},
    {0x28, "READ(10)"},
    {0x2a, "WRITE(10)"},
    {0x35, "SYNCHRONIZE CACHE"},
    {0x43, "READ TOC/PMA/ATIP"},
    {0x46, "GET CONFIGURATION"},
    {0x4a, "GET EVENT STATUS NOTIFICATION"},
    {0x51, "READ DISC INFORMATION"},
    {0x52, "READ TRACK INFORMATION"},
    {0x53, "RESERVE TRACK"},
    {0x54, "SEND OPC INFORMATION"},
    {0x55, "MODE SELECT(10)"},
    {0x5a, "MODE SENSE(10)"},
    {0x5b, "CLOSE TRACK/SESSION"},
    {0x5c, "READ BUFFER CAPACITY"},
    {0x5d, "SEND CUE SHEET"},
    {0xa1, "BLANK"},
    {0xa8, "READ(12)"},
    {0xaa, "WRITE(12)"},
    {0xac, "GET PERFORMANCE"},
    {0xad, "READ DISC STRUCTURE"},
    {0xb6, "SET STREAMING"},
    {0xbb, "SET CD SPEED"},
    {0xbe, "READ CD"},
};

static const char* name_of(uint8_t code) {
  for (size_t i = 0; i < sizeof kNames / sizeof kNames[0]; ++i)
    if (kNames[i].code == code) return kNames[i].name;
  return NULL;
}

void reply(struct scsi_command* command, const uint8_t* bytes, uint32_t size) {
  uint32_t copied = size < command->data_len ? size : command->data_len;
  if (copied > 0) memcpy(command->data, bytes, copied);
  command->resid = command->data_len - copied;
}

void check_condition(struct scsi_command* command, int key, int asc, int ascq) {
  command->sense = (uint32_t)key << 16 | (uint32_t)asc << 8 | (uint32_t)ascq;
  command->resid = command->data_len;
}

void note(struct scsi_command* command, const char* format, ...) {
  size_t used = strlen(command->note);
  if (used + 1 >= sizeof command->note) return;
  command->note[used] = ' ';
  va_list args;
  va_start(args, format);
  vsnprintf(command->note + used + 1, sizeof command->note - used - 1, format, args);
  va_end(args);
}

void no_medium(const struct drive_state* state, struct scsi_command* command) {
  check_condition(command, 2, 0x3a, state->tray_open ? 2 : 1);
}

// What a drive still answers while it blanks or formats: who it is, what it can, and whether it is ready.
static int answers_while_busy(uint8_t code) {
  return code == 0x03 || code == 0x12 || code == 0x46 || code == 0x4a || code == 0x5a || code == 0xac;
}

// NOT READY while a background BLANK or FORMAT UNIT runs, with how far it got.
static void busy_sense(const struct drive_state* state, struct scsi_command* command) {
  int64_t total = state->busy_end_ms - state->busy_start_ms;
  int64_t done = now_ms() - state->busy_start_ms;
  check_condition(command, 2, 4, state->busy_kind == 'F' ? 4 : 7);
  command->progress = total > 0 ? (int)(done * 65535 / total) : 0;
  if (command->progress > 65535) command->progress = 65535;
}

// Commands that never report a pending UNIT ATTENTION, nor leave it behind.
static int passes_attention(uint8_t code) { return code == 0x12 || code == 0x46 || code == 0x4a; }

static int answer_command(struct drive_state* state, struct scsi_command* command) {
  int changed = 0;
  if (state->busy_kind != 0 && now_ms() >= state->busy_end_ms) {
    state->busy_kind = 0;
    changed = 1;
  }
  uint8_t code = command->cdb[0];
  if (state->ready_at_ms != 0 && now_ms() >= state->ready_at_ms) {
    state->ready_at_ms = 0;
    changed = 1;
  }
  // A disc just loaded: NOT READY, becoming ready, for what needs the disc; REQUEST SENSE tells so.
  if (state->ready_at_ms != 0 && disc_present(state) && code != 0x1b && code != 0x1e &&
      (!answers_while_busy(code) || code == 0x03)) {
    if (code == 0x03) {
      uint8_t sense[18] = {0x70, 0, 2, 0, 0, 0, 0, 10};
      sense[12] = 4;
      sense[13] = 1;
      reply(command, sense, sizeof sense);
    } else {
      check_condition(command, 2, 4, 1);
    }
    return changed;
  }
  // Once ready after a disc change, the first command but those few is told so, and not carried out;
  // REQUEST SENSE reports it as its sense data.
  if (state->attention && disc_present(state) && state->ready_at_ms == 0 && !passes_attention(code)) {
    state->attention = 0;
    if (code == 0x03) {
      uint8_t sense[18] = {0x70, 0, 6, 0, 0, 0, 0, 10};
      sense[12] = 0x28;
      reply(command, sense, sizeof sense);
    } else {
      check_condition(command, 6, 0x28, 0);  // NOT READY TO READY CHANGE, MEDIUM MAY HAVE CHANGED
    }
    return 1;
  }
  if (state->busy_kind != 0 && code == 0x03) {  // REQUEST SENSE reports the operation's progress
    uint8_t sense[18] = {0x70, 0, 2, 0, 0, 0, 0, 10};
    struct scsi_command busy = *command;
    busy_sense(state, &busy);
    sense[12] = 4;
    sense[13] = (uint8_t)(busy.sense & 0xff);
    sense[15] = 0x80;
    put16(sense + 16, (uint32_t)busy.progress);
    reply(command, sense, sizeof sense);
    return changed;
  }
  if (state->busy_kind != 0 && !answers_while_busy(code)) {
    busy_sense(state, command);
    return changed;
  }
  int result = answer_information(state, command);
  if (result < 0) result = answer_recording(state, command);
  if (result < 0) {
    check_condition(command, 5, 0x20, 0);  // INVALID COMMAND OPERATION CODE
    result = 0;
  }
  return changed | result;
}

struct sg_call {
  struct scsi_command command;
};

static int run_command(struct drive_state* state, void* context) {
  struct scsi_command* command = &((struct sg_call*)context)->command;
  if (state->lost) {
    command->lost = 1;
    return 0;
  }
  int changed = answer_command(state, command);
  char line[400];
  const char* name = name_of(command->cdb[0]);
  char unknown[32];
  if (name == NULL) {
    snprintf(unknown, sizeof unknown, "OPERATION %02X", command->cdb[0]);
    name = unknown;
  }
  if (command->lost)
    snprintf(line, sizeof line, "%s%s -> drive lost", name, command->note);
  else if (command->sense != 0)
    snprintf(line, sizeof line, "%s%s -> %X/%02X/%02X", name, command->note, command->sense >> 16,
             (command->sense >> 8) & 0xff, command->sense & 0xff);
  else
    snprintf(line, sizeof line, "%s%s", name, command->note);
  ledger_append(line);
  return changed;
}

int emulate_sg_io(struct sg_io_hdr* header) {
  if (header->interface_id != 'S' || header->iovec_count != 0 || header->cmd_len < 6 ||
      header->cmdp == NULL) {
    errno = EINVAL;
    return -1;
  }
  struct sg_call call;
  memset(&call, 0, sizeof call);
  call.command.cdb = header->cmdp;
  call.command.cdb_len = header->cmd_len;
  call.command.data = header->dxferp;
  call.command.data_len = header->dxferp != NULL ? header->dxfer_len : 0;
  call.command.to_device = header->dxfer_direction == SG_DXFER_TO_DEV;
  call.command.progress = -1;
  if (!call.command.to_device && call.command.data_len > 0)
    memset(call.command.data, 0, call.command.data_len);
  if (with_drive_state(run_command, &call) != 0 || call.command.lost) {
    errno = call.command.lost ? ENODEV : EIO;
    return -1;
  }
  header->status = 0;
  header->masked_status = 0;
  header->msg_status = 0;
  header->host_status = 0;
  header->driver_status = 0;
  header->sb_len_wr = 0;
  header->resid = (int)call.command.resid;
  header->duration = 1;
  header->info = 0;
  if (call.command.sense != 0) {
    uint8_t sense[18] = {0x70, 0, 0, 0, 0, 0, 0, 10};
    sense[2] = (uint8_t)(call.command.sense >> 16);
    sense[12] = (uint8_t)(call.command.sense >> 8);
    sense[13] = (uint8_t)call.command.sense;
    if (call.command.progress >= 0) {
      sense[15] = 0x80;
      put16(sense + 16, (uint32_t)call.command.progress);
    }
    size_t size = header->mx_sb_len < sizeof sense ? header->mx_sb_len : sizeof sense;
    if (header->sbp != NULL && size > 0) memcpy(header->sbp, sense, size);
    header->sb_len_wr = (unsigned char)size;
    header->status = 0x02;         // CHECK CONDITION
    header->masked_status = 0x01;  // its value shifted right, as the sg interface reports it
    header->driver_status = 0x08;  // DRIVER_SENSE: sense data came with it
    header->info = 1;              // SG_INFO_CHECK
  }
  return 0;
}

// The sr driver asks the drive with TEST UNIT READY, which takes a pending UNIT ATTENTION with it.
static int read_drive_status(struct drive_state* state, void* context) {
  int* status = context;
  *status = state->tray_open ? CDS_TRAY_OPEN : state->media == NULL ? CDS_NO_DISC : CDS_DISC_OK;
  if (state->ready_at_ms != 0 && now_ms() < state->ready_at_ms && *status == CDS_DISC_OK)
    *status = CDS_DRIVE_NOT_READY;
  int had_attention = state->attention && *status == CDS_DISC_OK;
  if (had_attention) state->attention = 0;
  return had_attention;
}

int emulated_drive_status(void) {
  int status = CDS_NO_INFO;
  if (with_drive_state(read_drive_status, &status) != 0) {
    errno = EIO;
    return -1;
  }
  return status;
}
