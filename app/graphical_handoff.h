// What the stub hands its graphical part (app/graphical_part.h) and the
// two functions that part exports. Plain C data and functions only: the
// two are linked separately, and a portable build gives each its own
// copy of the C++ runtime.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

struct TrsfxGraphicalHandoff {
  int Argc;
  char **Argv;               // the arguments as SplitCommandLine left them
  const char *OwnImagePath;  // see common/own_image.h
  int OwnImageDescriptor;
  const wchar_t *const *PinnedPaths;  // see extract/pinned_files.h
  const int *PinnedDescriptors;
  const uint64_t *PinnedVisibleSizes;  // see LimitPinnedFile
  size_t PinnedCount;
  int WatcherReportDescriptor;        // see app/watcher.h
  const wchar_t *OwnPath;    // the options' own path
  wchar_t *Password;         // the options' password: copied, then wiped here
  size_t PasswordLength;
  int LocaleConversion;
  int ConfigRead;            // the configuration block could be read
  const char *ConfigText;
  size_t ConfigSize;
  // The stub's installer check and run stop (app/integrity_gate.h): the
  // part cannot link the check itself.
  int (*Integrity)(int beforeProgram, wchar_t *message, size_t capacity);
  int (*RunStopRequested)(void);
};

// Starts the toolkit (it may take its own options out of argv): 1 when a
// window can be shown, 0, with nothing printed and the environment as
// it was, when not.
typedef int (*TrsfxStartToolkitFunc)(int *argc, char **argv);
// Runs the graphical mode on the started toolkit and ends the toolkit;
// returns the exit code.
typedef int (*TrsfxRunGraphicalFunc)(TrsfxGraphicalHandoff *handoff);

}  // extern "C"

#define TRSFX_START_TOOLKIT "TrsfxStartToolkit"
#define TRSFX_RUN_GRAPHICAL "TrsfxRunGraphical"
