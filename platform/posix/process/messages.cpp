// Start-up of libburn and libisofs and the reading of their message queues.
#include "platform/posix/process/messages.h"

#include <libburn/libburn.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <mutex>

#include "platform/posix/image/libisofs_header.h"
#include "platform/utf8.h"

namespace platform {
namespace posix {

namespace {

// The libraries' own severity names. Only SORRY and worse are queued: each means something was not done.
char kSorry[] = "SORRY";
char kNever[] = "NEVER";
char kPrefix[] = "morvadyn: ";

}  // namespace

bool StartBurnLibrary() {
  static std::once_flag once;
  static bool started = false;
  std::call_once(once, [] {
    started = burn::burn_initialize() != 0;
    if (!started) return;
    // Problems are queued for TakeBurnProblem and nothing goes to stderr: the console is the system's.
    burn::burn_msgs_set_severities(kSorry, kNever, kPrefix);
    // libburn installs no signal handlers unless asked, and is not asked: the write's own interrupt
    // handling cleans up, and signals the process was told to ignore stay ignored.
  });
  return started;
}

bool StartIsoLibrary() {
  static std::once_flag once;
  static bool started = false;
  std::call_once(once, [] {
    started = iso_init() >= 0;
    if (!started) return;
    iso_set_msgs_severities(kSorry, kNever, kPrefix);
    // File names are UTF-8 whatever the process locale, so Joliet gets the real characters.
    char utf8[] = "UTF-8";
    iso_set_local_charset(utf8, 0);
    // A file that cannot be read must stop the image, not become zeros.
    iso_set_abort_severity(kSorry);
  });
  return started;
}

std::string TakeIsoProblem() {
  std::string first;
  int code = 0;
  int imageId = 0;
  char text[4096];
  char severity[80];
  while (iso_obtain_msgs(kSorry, &code, &imageId, text, severity) > 0)
    if (first.empty()) first = text;
  return first;
}

std::string TakeBurnProblem() {
  std::string first;
  int code = 0;
  int osErrno = 0;
  char text[4096];
  char severity[80];
  while (burn::burn_msgs_obtain(kSorry, &code, text, &osErrno, severity) > 0) {
    if (!first.empty()) continue;
    first = text;
    // libburn names the call that failed ("write(2) returned -1."); the system says why.
    if (osErrno != 0) {
      if (!first.empty() && first.back() == '.') first.pop_back();
      first += std::string(": ") + strerror(osErrno);
    }
  }
  return first;
}

void ReportProblem(const std::string& text) {
  // One bounded line: the text may come from a library, a path or a file that another user controls. On a
  // terminal it replaces a progress line that may be drawn there.
  fprintf(stderr, "%smorvadyn: %s\n", isatty(STDERR_FILENO) ? "\r\x1b[K" : "",
          PrintableText(text, 1024).c_str());
  fflush(stderr);
}

}  // namespace posix
}  // namespace platform
