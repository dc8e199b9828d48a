// Entry point: quiets the toolkit's debugging aids, registers the
// application factory (used only when a graphical run starts the toolkit)
// and hands over to the run.
#include <wx/app.h>
#include <wx/log.h>

#include "app/sfx_app.h"
#include "app/stub_entry.h"

wxIMPLEMENT_APP_NO_MAIN(TrSfxApp);

int main(int argc, char **argv) {
  wxDisableAsserts();
  wxLog::SetLogLevel(wxLOG_Info);
  return RunStub(argc, argv);
}
