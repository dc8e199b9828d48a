#include "graphical/windows/sfx_app.h"

#include <gdk/gdk.h>
#include <wx/init.h>
#include <wx/log.h>
#include <wx/msgdlg.h>
#include <wx/statusbr.h>

#include "graphical/windows/display_loss.h"
#include "app/toolkit_env.h"
#include "graphical/windows/graphical_extraction.h"
#include "gui/gui_thread.h"
#include "gui/request_channel.h"
#include "gui/wx_text.h"

namespace {

// The question box, the progress and password windows, the error box.
class CGraphicalFrontEnd : public CRunFrontEnd {
 public:
  bool AskToBegin(const UString &caption, const UString &message) override {
    wxMessageDialog question(nullptr, ToWx(message), ToWx(caption), wxYES_NO | wxICON_QUESTION);
    return question.ShowModal() == wxID_YES;
  }
  CExtractionReport Extract(const CExtractionJob &job, CCodecs *codecs) override {
    return RunGraphicalExtraction(job, codecs);
  }
  void ShowError(const UString &message) override {
    wxMessageDialog box(nullptr, ToWx(message), wxT("Error"), wxICON_ERROR);
    box.ShowModal();
  }
};

}  // namespace

wxBEGIN_EVENT_TABLE(TrSfxFrame, wxFrame)
  EVT_MENU(RequestCommandId, TrSfxFrame::OnRequest)
wxEND_EVENT_TABLE()

TrSfxFrame::TrSfxFrame()
    : wxFrame(nullptr, wxID_ANY, wxT("Tarvelle Setup Wizard Main Window"), wxPoint(50, 50),
              wxSize(450, 340), wxDEFAULT_FRAME_STYLE, wxT("frame")) {
  CreateStatusBar(2, wxSTB_DEFAULT_STYLE, 0, wxT("status_line"));
}

void TrSfxFrame::OnRequest(wxCommandEvent &event) { CompleteRequest(event.GetInt()); }

bool TrSfxApp::OnInit() {
  // The toolkit is up; the started program must not inherit its settings.
  RestoreToolkitEnvironment();
  RecordGuiThread();
  WatchDisplayConnection();
  return true;
}

// The hidden frame only receives the extraction worker's requests.
void TrSfxApp::CreateRequestFrame() {
  auto *frame = new TrSfxFrame();
  SetDefaultRequestWindow(frame);
  SetTopWindow(frame);
}

int TrSfxApp::OnRun() {
  CreateRequestFrame();
  CGraphicalFrontEnd ui;
  return RunInstallerSequence(*start_, ui);
}

namespace {

// A display whose seat has no keyboard (a kiosk or headless Wayland
// compositor, a remote session): the toolkit's windows fail there as they
// take the focus, so such a display counts as none.
bool DisplayHasKeyboard() {
  GdkDisplay *display = gdk_display_get_default();
  GdkSeat *seat = display ? gdk_display_get_default_seat(display) : nullptr;
  return seat && gdk_seat_get_keyboard(seat);
}

}  // namespace

bool StartToolkit(int &argc, char **argv) {
  // The toolkit reports a display it cannot open through its log; the
  // caller decides what the user is told.
  wxLogNull quiet;
  if (!wxEntryStart(argc, argv))
    return false;
  if (DisplayHasKeyboard())
    return true;
  wxEntryCleanup();
  return false;
}

int RunGraphicalMode(CStubStart &start) {
  auto *app = static_cast<TrSfxApp *>(wxTheApp);
  app->SetStart(&start);
  int exitCode = -1;
  if (app->CallOnInit())
    exitCode = app->OnRun();
  SetFinalExitCode(exitCode);
  app->OnExit();
  wxEntryCleanup();
  return exitCode;
}
