// The graphical part's two entry points (app/graphical_handoff.h). This
// shared object holds the toolkit, the windows and its own copy of the
// run sequence; its other symbols stay local (graphical_entry.map).
#include <wx/app.h>
#include <wx/log.h>

#include "app/graphical_handoff.h"
#include "app/integrity_gate.h"
#include "app/sfx_app.h"
#include "app/toolkit_env.h"
#include "app/watcher.h"
#include "common/own_image.h"
#include "common/stop_signal.h"
#include "common/wipe.h"
#include "extract/file_names.h"
#include "extract/pinned_files.h"

wxIMPLEMENT_APP_NO_MAIN(TrSfxApp);

extern "C" __attribute__((visibility("default"))) int TrsfxStartToolkit(int *argc, char **argv) {
  wxDisableAsserts();
  wxLog::SetLogLevel(wxLOG_Info);
  PrepareToolkitEnvironment();
  if (StartToolkit(*argc, argv))
    return 1;
  RestoreToolkitEnvironment();
  return 0;
}

extern "C" __attribute__((visibility("default"))) int TrsfxRunGraphical(TrsfxGraphicalHandoff *handoff) {
  // This part's own copies of the process settings the stub made.
  SetOwnImage(handoff->OwnImageDescriptor, handoff->OwnImagePath);
  for (size_t i = 0; i < handoff->PinnedCount; i++) {
    PinFile(handoff->PinnedPaths[i], handoff->PinnedDescriptors[i]);
    LimitPinnedFile(handoff->PinnedDescriptors[i], handoff->PinnedVisibleSizes[i]);
  }
  FollowRunStop(handoff->RunStopRequested);
  SetWatcherReportDescriptor(handoff->WatcherReportDescriptor);
  LocaleConversion = handoff->LocaleConversion != 0;
  CStubStart start;
  start.Argc = handoff->Argc;
  start.Argv = handoff->Argv;
  start.Options.OwnPath = handoff->OwnPath;
  start.Options.Password.assign(handoff->Password, handoff->PasswordLength);
  WipeBytes(handoff->Password, handoff->PasswordLength * sizeof(wchar_t));
  start.ConfigRead = handoff->ConfigRead != 0;
  start.ConfigText.assign(handoff->ConfigText, handoff->ConfigSize);
  CHandedOverGate integrity(handoff->Integrity);
  start.Integrity = &integrity;
  return RunGraphicalMode(start);
}
