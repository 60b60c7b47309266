// The program's entry point: the argument list, the banner, COM start-up and the command table.
#include "frontend/driver.h"

#include <cstdio>

#include "disc/commands.h"
#include "disc/reason.h"
#include "frontend/option_check.h"
#include "platform/com.h"
#include "platform/entry.h"

namespace {

const char kVersionLine[] = "morvadyn " MORVADYN_VERSION "; the manual: " MORVADYN_MANUAL;

const CommandRow kCommandTable[] = {
    {"/write", RunWriteCommand, 2},
    {"/close", RunCloseCommand, 1},
    {"/erase", RunEraseCommand, 1},
    {"/eject", RunEjectCommand, 1},
};

// Arguments that look like options but are none, and a second /vol, are ignored as ever (scripts may pass
// more words, and the exit code stays), but each is named: a typo would otherwise leave a disc open or
// named by the date without a word.
void ReportIgnoredOptions(const CStringList& args) {
  std::vector<CommandArguments> commands;
  for (const CommandRow& row : kCommandTable) commands.push_back({row.option, row.arguments});
  for (const std::string& note : IgnoredOptionNotes(args, commands)) PrintReason(note);
}

// Each text line is "* ", the text padded to 38 columns, then "*": as wide as the 41-asterisk rule.
void PrintBanner() {
  std::printf("*****************************************\r\n");
  std::printf("* morvadyn - optical disc writer        *\r\n");
  std::printf("* (c) the morvadyn developers           *\r\n");
  std::printf("* https://morvadyn.example.org          *\r\n");
  std::printf("*****************************************\r\n");
}

void PrintUsage() {
  std::printf("Usage:\r\n\r\n");
  std::printf(" /write [source] [drive] - Write files in [source] to the drive [dest]\r\n");
  std::printf(" /vol [name] - Set the volume name (Only valid with /write)\r\n");
  std::printf(" /eject [drive] - Ejects the drive [drive]\r\n");
  std::printf(" /close [drive] - Closes the drive [drive]\r\n");
  std::printf(" /erase [drive] - Erases the drive [drive]\r\n");
  std::printf(" /noheader - do not show copyright header\r\n");
}

}  // namespace

const CommandRow* SelectCommand(const CStringList& args) {
  for (const CommandRow& row : kCommandTable)
    if (FindOption(args, row.option) != -1) return &row;
  return nullptr;
}

int RunCommandLine(const CStringList& args) {
  ReportIgnoredOptions(args);
  const CommandRow* row = SelectCommand(args);
  if (row == nullptr) {
    PrintUsage();
    // Asked the way other tools are asked, the program says what it is beside its usage, which scripts may
    // read as it stands.
    if (FindOption(args, "--help") != -1 || FindOption(args, "-h") != -1 ||
        FindOption(args, "--version") != -1) {
      std::fflush(stdout);
      std::fprintf(stderr, "%s\n", kVersionLine);
    }
    return 1;
  }
  return row->handler(args);
}

int ProgramMain(int argc, WCHAR* argv[]) {
  int exitCode;
  {
    CStringList args(argc, argv);
    if (FindOption(args, "/noheader") == -1) PrintBanner();
    // The result is not consulted: a failed start-up shows itself in the first platform call that needs it.
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    exitCode = RunCommandLine(args);
  }
  std::fflush(stdout);
  return exitCode;
}
