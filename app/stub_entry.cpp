#include "app/stub_entry.h"

#include <cstdio>
#include <vector>

#include "app/command_line.h"
#include "config/config_block.h"
#include "app/front_ends.h"
#include "graphical/part_run.h"
#include "app/installer_check.h"
#include "app/messages.h"
#include "app/own_files.h"
#include "app/run_sequence.h"
#include "app/watcher.h"
#include "app/std_streams.h"
#include "common/own_image.h"
#include "common/wipe.h"
#include "console/password_prompt.h"
#include "extract/file_names.h"

namespace {

void EnterSilentMode() {
  PasswordPromptEnabled = false;
  DetachStdStreams();
}

}  // namespace

int RunStub(int argc, char **argv) {
  // From here on this process only watches; the run goes on in a child.
  // First of all, while the process is small: forking copies its page
  // tables, and the child copies every shared page it writes.
  StartWatchedRun();
  // A copy of the arguments: SplitCommandLine masks some in place.
  std::vector<AString> rawArgs(argv, argv + argc);
  std::vector<char *> argArray;
  for (AString &a : rawArgs)
    argArray.push_back(a.data());
  argArray.push_back(nullptr);

  LocaleConversion = true;
  // The own file: the running image, not whatever argument 0 names here,
  // opened now and read only through that descriptor from here on.
  OpenOwnFiles(rawArgs.empty() ? AString() : rawArgs[0]);
  CStubStart start;
  start.Argc = argc;
  start.Argv = argArray.data();
  UStringVector list;
  SplitCommandLine(argc, start.Argv, list);
  start.Options = ParseStubOptions(list, [] { EnterSilentMode(); });
  if (start.Options.Silent)
    TellWatcherSilent();
  // The options hold the password now; the list's copy is not needed.
  for (UString &entry : list)
    WipeString(entry);
  if (!OwnImagePath().empty())
    start.Options.OwnPath = NarrowToWide(OwnImagePath());

  // Read here for every mode: the graphical part is built without the scan.
  start.ConfigRead = ReadConfigBlock(start.Options.OwnPath, start.ConfigText);
  // The installer check starts now, on threads of its own, for every mode.
  CInstallerCheck check;
  start.Integrity = &check;

  if (start.Options.Silent) {
    CSilentFrontEnd ui;
    return RunInstallerSequence(start, ui);
  }
  int exitCode = 0;
  if (RunGraphicalPart(start, exitCode))
    return exitCode;
  if (TerminalAvailable()) {
    CTerminalFrontEnd ui;
    return RunInstallerSequence(start, ui);
  }
  std::fputs(kNoDisplayNoTerminal, stderr);
  std::fputc('\n', stderr);
  return kStubFailureCode;
}
