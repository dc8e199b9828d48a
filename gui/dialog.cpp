/*
 * Joins dialog logic objects to the toolkit windows that show them. Item, title and timer calls
 * act on the window directly and must come from the GUI thread, while starting a dialog, sending
 * it a message and ending it go through a request slot and RunOnGuiThread. In the other direction,
 * CModalDialogImpl turns toolkit events into calls on its logic object, and hands request events
 * to CompleteRequest.
 */
#include "gui/dialog.h"

#include <cstdio>

#include <wx/iconbndl.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/textctrl.h>

#include "gui/gui_thread.h"
#include "gui/logo.h"
#include "gui/request_channel.h"
#include "gui/wx_text.h"

namespace NWindows {
namespace NControl {

// Unlike the setters below, which pass over a missing item silently, this prints a warning and
// returns null, so callers must check the result.
wxWindow *CModalDialog::GetItem(int id) {
  VerifyGuiThread();
  wxWindow *item = DialogWindow ? DialogWindow->FindWindow(id) : nullptr;
  if (!item) {
    std::printf("@@WARNING :GetItem(%ld)=NULL\n", static_cast<long>(id));
    std::fflush(stdout);
  }
  return item;
}

void CModalDialog::SetItemLabel(int id, const UString &text) {
  VerifyGuiThread();
  if (wxWindow *item = DialogWindow ? DialogWindow->FindWindow(id) : nullptr)
    item->SetLabel(ToWx(text));
}

void CModalDialog::SetItemEnabled(int id, bool enabled) {
  VerifyGuiThread();
  if (wxWindow *item = DialogWindow ? DialogWindow->FindWindow(id) : nullptr)
    item->Enable(enabled);
}

// The requested timer number is ignored: a dialog has one timer, and the returned TimerId is the
// handle StopTimer expects.
int CModalDialog::StartTimer(int, int periodMs) {
  VerifyGuiThread();
  if (DialogWindow)
    DialogWindow->DialogTimer.Start(periodMs, wxTIMER_CONTINUOUS);
  return TimerId;
}

void CModalDialog::StopTimer(int timerHandle) {
  VerifyGuiThread();
  if (timerHandle == TimerId && DialogWindow)
    DialogWindow->DialogTimer.Stop();
}

void CModalDialog::SetDialogTitle(const UString &title) {
  VerifyGuiThread();
  if (DialogWindow)
    DialogWindow->SetTitle(ToWx(title));
}

// The slot is filled before it is passed on, because the request handler gets only its number.
void CModalDialog::FinishDialog(int code) {
  const int slot = AcquireRequestSlot();
  CGuiRequest &request = RequestSlot(slot);
  request.Window = DialogWindow;
  request.Value = code;
  RunOnGuiThread(DialogWindow, slot, EndDialogRequest, nullptr);
}

void SendDialogMessage(CDialog *dialog, int message) {
  const int slot = AcquireRequestSlot();
  CGuiRequest &request = RequestSlot(slot);
  request.Dialog = dialog;
  request.Value = message;
  RunOnGuiThread(dialog->DialogWindow, slot, DialogMessageRequest, nullptr);
}

int RunDialog(CDialog *dialog, int kind, wxWindow *parent) {
  const int slot = AcquireRequestSlot();
  RequestSlot(slot).Dialog = dialog;
  // The result of the request becomes the dialog's result; kind selects which request is run.
  return RunOnGuiThread(nullptr, slot, kind, parent);
}

CModalDialogImpl::CModalDialogImpl(CDialog *logic) : LogicDialog(logic) {}

// The timer sends its events to this window, so it is stopped before the window goes.
CModalDialogImpl::~CModalDialogImpl() { DialogTimer.Stop(); }

wxTextCtrl *CModalDialogImpl::AddLogoHeader(wxSizer *into, const wxString &text, int flags) {
  auto *header = new wxBoxSizer(wxHORIZONTAL);
  header->Add(new wxStaticBitmap(this, wxID_ANY, LogoBitmap(), wxDefaultPosition, wxSize(48, 48), 0,
                                 "staticBitmap"),
              0, wxEXPAND | wxALL, 5);
  auto *label = new wxTextCtrl(this, wxID_ANY, text, wxDefaultPosition, wxDefaultSize,
                               wxBORDER_NONE | wxTE_CENTRE | wxTE_MULTILINE | wxTE_READONLY | wxTE_NO_VSCROLL,
                               wxDefaultValidator, "text");
  // Limits the height to 40 pixels; -1 leaves the width free.
  label->SetMaxSize(wxSize(-1, 40));
  header->Add(label, 0, wxEXPAND | wxALL, 5);
  into->Add(header, 0, flags, 5);
  return label;
}

bool CModalDialogImpl::Build(wxWindow *parent, int id, const wxString &title) {
  VerifyGuiThread();
  if (!Create(parent, id, title, wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE,
              "dialog"))
    return false;
  // Gives timer events the id that StartTimer returns, so TimerTick receives the same number.
  DialogTimer.SetOwner(this, TimerId);
  wxIconBundle icons;
  icons.AddIcon(WindowIcon());
  SetIcons(icons);
  // Button clicks never reach the toolkit's own OK/Cancel handling: a
  // dialog ends only through FinishDialog.
  Bind(wxEVT_BUTTON, &CModalDialogImpl::OnButton, this);
  Bind(wxEVT_MENU, &CModalDialogImpl::OnRequest, this, RequestCommandId);
  return true;
}

// Check boxes share the button handler, so a toggle reaches the logic as ButtonPressed with the
// box's id. Dialogs that need this call it in addition to Build.
void CModalDialogImpl::BindCheckBoxes() {
  Bind(wxEVT_CHECKBOX, &CModalDialogImpl::OnButton, this);
}

void CModalDialogImpl::BindTimer() { Bind(wxEVT_TIMER, &CModalDialogImpl::OnTimer, this); }

void CModalDialogImpl::OnButton(wxCommandEvent &event) {
  // Without a logic object the click is dropped, and the dialog stays open.
  if (!LogicDialog)
    return;
  const int id = event.GetId();
  switch (id) {
    case wxID_OK: LogicDialog->AcceptPressed(); break;
    case wxID_CANCEL: LogicDialog->CancelPressed(); break;
    case wxID_HELP: LogicDialog->HelpPressed(); break;
    default: LogicDialog->ButtonPressed(id, FindWindow(id)); break;
  }
}

// The event's integer is the slot number of the request to carry out.
void CModalDialogImpl::OnRequest(wxCommandEvent &event) { CompleteRequest(event.GetInt()); }

void CModalDialogImpl::OnTimer(wxTimerEvent &event) {
  if (LogicDialog)
    LogicDialog->TimerTick(event.GetId());
}

}  // namespace NControl
}  // namespace NWindows
