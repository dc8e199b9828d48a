// The graphical part's two entry points (graphical/handoff.h). This
// shared object holds the toolkit, the windows and its own copy of the
// run sequence; its other symbols stay local (part_entry.map).
#include <wx/app.h>
#include <wx/log.h>

#include "app/toolkit_env.h"
#include "graphical/handoff.h"
#include "graphical/windows/sfx_app.h"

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
  CAdoptedHandoff adopted(*handoff);
  return RunGraphicalMode(adopted.Start());
}
