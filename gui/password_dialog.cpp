#include "gui/password_dialog.h"

#include <algorithm>

#include <wx/arrstr.h>
#include <wx/button.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>

#include "common/stop_signal.h"
#include "common/wipe.h"
#include "gui/dialog_registry.h"

using namespace NWindows::NControl;

namespace {

const wchar_t kPrompt[] =
    L"The installation is password protected.\nPlease enter the password to begin:";
const wchar_t kPromptAgain[] = L"The password is wrong.\nPlease enter the password again:";

// Width the prompt needs to show its longest line unwrapped (the font may
// be wider than the layout's 250 pixels), with room for the text margins.
int LongestLineWidth(wxWindow *control, const wxString &text) {
  int widest = 0;
  for (const wxString &line : wxSplit(text, '\n', 0))
    widest = std::max(widest, control->GetTextExtent(line).GetWidth());
  return widest + 16;
}

class CPasswordDialogImpl : public CModalDialogImpl {
 public:
  explicit CPasswordDialogImpl(CDialog *logic) : CModalDialogImpl(logic) {}
  bool BuildWindow(wxWindow *parent, const wxString &promptText);
  // Gives the window its sizer; size and minimum size are what it needs.
  void FinishLayout() { SetSizerAndFit(top_); }

 private:
  wxBoxSizer *top_ = nullptr;
};

bool CPasswordDialogImpl::BuildWindow(wxWindow *parent, const wxString &promptText) {
  if (!Build(parent, kPasswordDialogKind, "Tarvelle Wizard"))
    return false;
  BindCheckBoxes();
  BindTimer();

  auto *top = top_ = new wxBoxSizer(wxVERTICAL);
  wxTextCtrl *prompt = AddLogoHeader(top, promptText, wxALL);
  prompt->SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE));
  prompt->SetMinSize(wxSize(std::max(250, LongestLineWidth(prompt, promptText)), 40));

  auto *entry = new wxTextCtrl(this, kPasswordEditId, "", wxDefaultPosition, wxSize(260, -1),
                               wxTE_PASSWORD, wxDefaultValidator, "text");
  top->Add(entry, 0, wxEXPAND | wxALL, 5);
  // OK stays the default button, so Enter in the field confirms; the field
  // takes the keyboard focus so that typing reaches it at once.
  top->Add(CreateStdDialogButtonSizer(wxOK | wxCANCEL), 1, wxALL | wxALIGN_CENTER_HORIZONTAL, 5);
  entry->SetFocus();
  return true;
}

CModalDialogImpl *CreatePasswordWindow(CDialog *logic, wxWindow *parent) {
  auto *window = new CPasswordDialogImpl(logic);
  const auto *password = dynamic_cast<CPasswordDialog *>(logic);
  const bool again = password && password->AfterWrongPassword;
  if (!window->BuildWindow(parent, again ? kPromptAgain : kPrompt)) {
    delete window;
    return nullptr;
  }
  logic->DialogWindow = window;
  logic->Initialize();
  window->FinishLayout();
  return window;
}

const CDialogRegistration kPasswordRegistration = {kPasswordDialogKind, CreatePasswordWindow,
                                                   nullptr};
// Registered in this unit, which every user of the dialog links.
const bool kRegistered = (AddDialogRegistration(&kPasswordRegistration), true);

}  // namespace

CPasswordDialog::~CPasswordDialog() { WipeString(Password); }

bool CPasswordDialog::Initialize() {
  PasswordEdit.Attach(GetItem(kPasswordEditId));
  PasswordEdit.SetMasked(L'*');
  PasswordEdit.SetContent(Password.c_str());
  StartTimer(0, 100);
  return false;
}

bool CPasswordDialog::TimerTick(int) {
  if (StopRequested() && !stoppedBySignal_) {
    stoppedBySignal_ = true;
    CancelPressed();
  }
  return true;
}

void CPasswordDialog::AcceptPressed() {
  PasswordEdit.GetContent(Password);
  FinishDialog(wxID_OK);
}

void CPasswordDialog::CancelPressed() { FinishDialog(wxID_CANCEL); }

int RunPasswordDialog(CPasswordDialog &dialog, wxWindow *parent) {
  (void)kRegistered;
  return RunDialog(&dialog, kPasswordDialogKind, parent);
}
