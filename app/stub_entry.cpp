#include "app/stub_entry.h"

#include <cstdio>
#include <vector>

#include "app/command_line.h"
#include "app/front_ends.h"
#include "app/messages.h"
#include "app/run_sequence.h"
#include "app/sfx_app.h"
#include "app/std_streams.h"
#include "app/toolkit_env.h"
#include "common/own_image.h"
#include "common/wipe.h"
#include "console/password_prompt.h"
#include "extract/file_names.h"
#include "gui/gui_flags.h"

namespace {

void EnterSilentMode() {
  PasswordDialogDisabled = true;
  PasswordPromptEnabled = false;
  DetachStdStreams();
}

}  // namespace

int RunStub(int argc, char **argv) {
  // A copy of the arguments: SplitCommandLine masks some in place, and the
  // toolkit may take its own options out of the originals.
  std::vector<AString> rawArgs(argv, argv + argc);
  std::vector<char *> argArray;
  for (AString &a : rawArgs)
    argArray.push_back(a.data());
  argArray.push_back(nullptr);

  // The own file: the running image, not whatever argument 0 names here.
  SetOwnImagePath(OwnFilePath(rawArgs.empty() ? AString() : rawArgs[0]));
  LocaleConversion = true;
  CStubStart start;
  start.Argc = argc;
  start.Argv = argArray.data();
  UStringVector list;
  SplitCommandLine(argc, start.Argv, list);
  start.Options = ParseStubOptions(list, [] { EnterSilentMode(); });
  // The options hold the password now; the list's copy is not needed.
  for (UString &entry : list)
    WipeString(entry);
  if (!OwnImagePath().empty())
    start.Options.OwnPath = NarrowToWide(OwnImagePath());

  if (start.Options.Silent) {
    CSilentFrontEnd ui;
    return RunInstallerSequence(start, ui);
  }
  PrepareToolkitEnvironment();
  if (StartToolkit(argc, argv))
    return RunGraphicalMode(start);
  RestoreToolkitEnvironment();
  if (TerminalAvailable()) {
    CTerminalFrontEnd ui;
    return RunInstallerSequence(start, ui);
  }
  std::fputs(kNoDisplayNoTerminal, stderr);
  std::fputc('\n', stderr);
  return kStubFailureCode;
}
