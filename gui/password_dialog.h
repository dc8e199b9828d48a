// The password dialog (dialog kind 3800): logo, a fixed prompt, one masked
// entry field, OK and Cancel.
#pragma once

#include "common/strings.h"
#include "gui/controls.h"
#include "gui/dialog.h"

constexpr int kPasswordDialogKind = 3800;
constexpr int kPasswordEditId = 120;

class CPasswordDialog : public NWindows::NControl::CModalDialog {
 public:
  NWindows::NControl::CEdit PasswordEdit;
  // In: the text the field opens with. Out: the text read on OK.
  UString Password;
  // The password typed before was wrong: the prompt says so.
  bool AfterWrongPassword = false;

  ~CPasswordDialog() override;
  bool Initialize() override;
  void AcceptPressed() override;
  void CancelPressed() override;
  void HelpPressed() override {}
  // Cancels the dialog when a termination signal has come.
  bool TimerTick(int timerId) override;

 private:
  bool stoppedBySignal_ = false;
};

// Runs the dialog (from any thread) and returns wxID_OK or wxID_CANCEL.
int RunPasswordDialog(CPasswordDialog &dialog, wxWindow *parent);
