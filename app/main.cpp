// Entry point: keeps the raw arguments, quiets the toolkit's debugging
// aids and hands over to the toolkit, which creates TrSfxApp.
#include <wx/app.h>
#include <wx/log.h>

#include "app/sfx_app.h"
#include "app/toolkit_env.h"

wxIMPLEMENT_APP_NO_MAIN(TrSfxApp);

int main(int argc, char **argv) {
  SetRawArguments(argc, argv);
  wxDisableAsserts();
  wxLog::SetLogLevel(wxLOG_Info);
  PrepareToolkitEnvironment();
  return wxEntry(argc, argv);
}
