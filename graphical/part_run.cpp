// Runs the graphical part carried in the stub's image. Linked into the
// stub program only (the image is placed there by part_image.S).
#include "graphical/part_run.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>

#include "app/temp_dir.h"
#include "common/wipe.h"
#include "extract/file_names.h"
#include "graphical/handoff.h"
#include "graphical/object_loader.h"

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
  // A temporary base that allows programs, for systems that refuse to
  // map memory files executable.
  const auto fallbackDir = [] {
    AString base;
    return ChooseTempBase(base).Ok() ? base : AString();
  };
  void *part = nullptr;
  const CStepResult loaded = LoadSharedObjectFromMemory(
      kGraphicalPartImage, static_cast<size_t>(kGraphicalPartImageEnd - kGraphicalPartImage), fallbackDir, part);
  if (!loaded.Ok()) {
    std::fprintf(stderr, "Warning: the installer's windows cannot be shown: %s\n",
                 WideToNarrow(loaded.Message()).c_str());
    std::fflush(stderr);
    return false;
  }
  const auto startToolkit = reinterpret_cast<TrsfxStartToolkitFunc>(dlsym(part, TRSFX_START_TOOLKIT));
  const auto runGraphical = reinterpret_cast<TrsfxRunGraphicalFunc>(dlsym(part, TRSFX_RUN_GRAPHICAL));
  char *toolkitArgv[] = {start.Argc > 0 ? start.Argv[0] : nullptr, nullptr};
  int toolkitArgc = toolkitArgv[0] ? 1 : 0;
  if (!startToolkit || !runGraphical || !startToolkit(&toolkitArgc, toolkitArgv))
    return false;

  CHandoffPacket handoff(start);
  exitCode = runGraphical(handoff.Get());
  WipeString(start.Options.Password);
  return true;
}
