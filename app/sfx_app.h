// The application object (the whole run happens in OnRun) and the hidden
// frame that receives requests from the extraction worker.
#pragma once

#include <wx/app.h>
#include <wx/frame.h>
#include <wx/string.h>

#include "common/strings.h"

class TrSfxApp : public wxApp {
 public:
  bool OnInit() override;
  int OnRun() override;

 private:
  int RunSequence(UString &tempDir);
  void CreateRequestFrame();

  bool m_silent = false;
  wxString m_exitMessage;
  int32_t m_exitCode = 0;
};

class TrSfxFrame : public wxFrame {
 public:
  TrSfxFrame();

 private:
  void OnRequest(wxCommandEvent &event);
  wxDECLARE_EVENT_TABLE();
};

// The process arguments exactly as main received them, kept before the
// toolkit starts; they are handed on to the started program.
void SetRawArguments(int argc, char **argv);
