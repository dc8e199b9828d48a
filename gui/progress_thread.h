// A piece of work run on a worker thread while the GUI thread shows the
// progress dialog.
#pragma once

#include "common/strings.h"
#include "common/types.h"
#include "gui/progress_dialog.h"

class wxWindow;

class CProgressThreadVirt {
 public:
  virtual ~CProgressThreadVirt() = default;

  // Starts the worker and runs the dialog until the worker has ended.
  // Returns 0, or the thread library's error number when the worker
  // cannot be started (no dialog is shown then).
  int StartWithDialog(const UString &title, wxWindow *parent);

  // The worker's body: RunWork, then its outcome as the dialog's final
  // error; always ends with WorkerFinished.
  void ThreadMain();

  HRESULT Result = E_FAIL;
  bool FinishedNormally = false;
  UString FinalError;  // the error text the work reports
  CProgressDialog Progress;

 protected:
  virtual HRESULT RunWork() = 0;

 private:
  void WorkerEntry();
};
