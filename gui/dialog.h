// Dialogs with a numeric-identifier model: a logic object (CDialog family,
// owned by its caller, possibly on a worker's stack) and a toolkit window
// (CModalDialogImpl family) that exists only while the dialog runs.
#pragma once

#include <wx/dialog.h>
#include <wx/timer.h>

#include "common/strings.h"

class wxSizer;
class wxTextCtrl;

namespace NWindows {
namespace NControl {

class CModalDialogImpl;

constexpr int TimerId = 1234;  // owner id of every DialogTimer

// Logic side of a dialog: the handlers the window calls on the GUI thread.
class CDialog {
 public:
  virtual ~CDialog() = default;

  // Once, after the window and its controls exist and DialogWindow is set,
  // before the modal run. The result is ignored.
  virtual bool Initialize() = 0;
  virtual void AcceptPressed() = 0;  // button wxID_OK
  virtual void CancelPressed() = 0;  // button wxID_CANCEL, close box, Escape
  virtual void HelpPressed() {}      // button wxID_HELP
  virtual bool ButtonPressed(int id, wxWindow *button) { return false; }
  virtual bool MessageReceived(int message, long, long) { return false; }
  virtual bool TimerTick(int timerId) { return false; }

  // The window of the current run; stale once the run has ended.
  CModalDialogImpl *DialogWindow = nullptr;
};

// Item, timer, title and finish operations (GUI thread only).
class CModalDialog : public CDialog {
 public:
  // The descendant of DialogWindow with that id; prints a warning and
  // returns null when there is none.
  wxWindow *GetItem(int id);
  // Both skip missing items silently.
  void SetItemLabel(int id, const UString &text);
  void SetItemEnabled(int id, bool enabled);
  // Starts DialogTimer repeating; the id is ignored; returns TimerId.
  int StartTimer(int id, int periodMs);
  void StopTimer(int timerHandle);
  void SetDialogTitle(const UString &title);
  // Ends the modal run with code, through the request channel.
  void FinishDialog(int code);
};

// Calls MessageReceived(message) of dialog on the GUI thread, targeting the
// dialog's window; blocks a worker until it has run.
void SendDialogMessage(CDialog *dialog, int message);
// Builds the window of that kind and runs it modally on the GUI thread;
// returns the modal result, 0 when the kind cannot be built.
int RunDialog(CDialog *dialog, int kind, wxWindow *parent);

// The toolkit window of a dialog. Construction is two-step so that a
// window that cannot be created is reported, not used.
class CModalDialogImpl : public wxDialog {
 public:
  explicit CModalDialogImpl(CDialog *logic);
  ~CModalDialogImpl() override;

  // Creates the toolkit dialog (default style, name "dialog"), prepares
  // the timer and sets the window icon. False when creation failed.
  bool Build(wxWindow *parent, int id, const wxString &title);

  wxTimer DialogTimer;
  CDialog *LogicDialog;

 protected:
  // Routes check-box clicks to the button dispatcher as well.
  void BindCheckBoxes();
  // Routes DialogTimer ticks to TimerTick of the logic dialog.
  void BindTimer();
  // Adds the head both dialogs share to `into`: the logo beside a
  // borderless, read-only, centred text two lines high. Returns the text
  // control, whose width and colour the dialog sets.
  wxTextCtrl *AddLogoHeader(wxSizer *into, const wxString &text, int flags);

 private:
  void OnButton(wxCommandEvent &event);
  void OnRequest(wxCommandEvent &event);
  void OnTimer(wxTimerEvent &event);
};

}  // namespace NControl
}  // namespace NWindows
