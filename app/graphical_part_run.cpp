// Runs the graphical part carried in the stub's image. Linked into the
// stub program only (the image is placed there by graphical_part_image.S).
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/graphical_handoff.h"
#include "app/graphical_part.h"
#include "app/integrity_gate.h"
#include "app/watcher.h"
#include "common/own_image.h"
#include "common/wipe.h"
#include "extract/file_names.h"
#include "extract/pinned_files.h"

extern "C" const uint8_t kGraphicalPartImage[];
extern "C" const uint8_t kGraphicalPartImageEnd[];

bool DisplayNamed() {
  for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
    const char *value = std::getenv(name);
    if (value && *value)
      return true;
  }
  return false;
}

bool RunGraphicalPart(CStubStart &start, int &exitCode) {
  if (!DisplayNamed())
    return false;
  // Never unloaded: the part's threads and static objects last until the
  // process ends. A display is named, so a part that cannot load (a
  // library of the toolkit missing) is told before the run goes on
  // without windows.
  std::string error;
  void *part = LoadSharedObjectFromMemory(kGraphicalPartImage,
                                          static_cast<size_t>(kGraphicalPartImageEnd - kGraphicalPartImage), &error);
  if (!part) {
    std::fprintf(stderr, "Warning: the installer's windows cannot be shown: %s\n", error.c_str());
    std::fflush(stderr);
    return false;
  }
  const auto startToolkit = reinterpret_cast<TrsfxStartToolkitFunc>(dlsym(part, TRSFX_START_TOOLKIT));
  const auto runGraphical = reinterpret_cast<TrsfxRunGraphicalFunc>(dlsym(part, TRSFX_RUN_GRAPHICAL));
  char *toolkitArgv[] = {start.Argc > 0 ? start.Argv[0] : nullptr, nullptr};
  int toolkitArgc = toolkitArgv[0] ? 1 : 0;
  if (!startToolkit || !runGraphical || !startToolkit(&toolkitArgc, toolkitArgv))
    return false;

  CStubOptions &opts = start.Options;
  TrsfxGraphicalHandoff handoff{};
  handoff.Argc = start.Argc;
  handoff.Argv = start.Argv;
  handoff.OwnImagePath = OwnImagePath().c_str();
  handoff.OwnImageDescriptor = OwnImageDescriptor();
  std::vector<const wchar_t *> pinnedPaths;
  std::vector<int> pinnedDescriptors;
  std::vector<uint64_t> pinnedSizes;
  for (const CPinnedFile &file : PinnedFiles()) {
    pinnedPaths.push_back(file.Path.c_str());
    pinnedDescriptors.push_back(file.Descriptor);
    pinnedSizes.push_back(file.VisibleSize);
  }
  handoff.PinnedPaths = pinnedPaths.data();
  handoff.PinnedDescriptors = pinnedDescriptors.data();
  handoff.PinnedVisibleSizes = pinnedSizes.data();
  handoff.PinnedCount = pinnedPaths.size();
  handoff.WatcherReportDescriptor = WatcherReportDescriptor();
  handoff.OwnPath = opts.OwnPath.c_str();
  handoff.Password = &opts.Password[0];
  handoff.PasswordLength = opts.Password.size();
  handoff.LocaleConversion = LocaleConversion ? 1 : 0;
  handoff.ConfigRead = start.ConfigRead ? 1 : 0;
  handoff.ConfigText = start.ConfigText.data();
  handoff.ConfigSize = start.ConfigText.size();
  handoff.Integrity = HandOverIntegrity(start.Integrity);
  handoff.RunStopRequested = HandOverRunStop();
  exitCode = runGraphical(&handoff);
  WipeString(opts.Password);
  return true;
}
