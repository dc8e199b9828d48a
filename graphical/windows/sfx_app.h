// The graphical mode: the application object (the whole run happens in
// OnRun), the hidden frame that receives requests from the extraction
// worker, and the toolkit's start and end around them.
#pragma once

#include <wx/app.h>
#include <wx/frame.h>

#include "app/run_sequence.h"

class TrSfxApp : public wxApp {
 public:
  bool OnInit() override;
  int OnRun() override;

  void SetStart(CStubStart *start) { start_ = start; }

 private:
  void CreateRequestFrame();

  CStubStart *start_ = nullptr;
};

class TrSfxFrame : public wxFrame {
 public:
  TrSfxFrame();

 private:
  void OnRequest(wxCommandEvent &event);
  wxDECLARE_EVENT_TABLE();
};

// Starts the toolkit and creates the application object. False, with
// nothing printed, when no window can be shown (no display, the display
// refused the connection, or it has no keyboard).
bool StartToolkit(int &argc, char **argv);
// Runs the graphical mode on the started toolkit, then ends the toolkit;
// returns the exit code.
int RunGraphicalMode(CStubStart &start);
