// What the stub hands its graphical part (graphical/part_run.h) and the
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

#ifdef __cplusplus
#include <vector>

#include "app/integrity_gate.h"
#include "app/run_sequence.h"

// The stub's side: the handoff of a start and of this process's settings
// (its own image, pinned files, watcher, locale, installer check, run
// stop). Holds the arrays the handoff points into while the part runs.
class CHandoffPacket {
 public:
  explicit CHandoffPacket(CStubStart &start);
  CHandoffPacket(const CHandoffPacket &) = delete;
  CHandoffPacket &operator=(const CHandoffPacket &) = delete;
  TrsfxGraphicalHandoff *Get() { return &h_; }

 private:
  TrsfxGraphicalHandoff h_{};
  std::vector<const wchar_t *> pinnedPaths_;
  std::vector<int> pinnedDescriptors_;
  std::vector<uint64_t> pinnedSizes_;
};

// The part's side: takes this process's settings over from a handoff
// (the password is wiped there once copied) and holds the start the run
// goes on from, with the stub's installer check behind it.
class CAdoptedHandoff {
 public:
  explicit CAdoptedHandoff(TrsfxGraphicalHandoff &h);
  CAdoptedHandoff(const CAdoptedHandoff &) = delete;
  CAdoptedHandoff &operator=(const CAdoptedHandoff &) = delete;
  CStubStart &Start() { return start_; }

 private:
  CHandedOverGate integrity_;
  CStubStart start_;
};
#endif
