// A piece of work run on a worker thread while the GUI thread shows the
// progress dialog.
#pragma once

#include "common/strings.h"
#include "common/types.h"
#include "gui/manual_event.h"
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
  // Set once the worker's body has returned.
  CManualEvent WorkerEnded;

 protected:
  virtual HRESULT RunWork() = 0;

 private:
  void WorkerEntry();
};

// For a toolkit that can no longer be used (the display is gone), called
// on the GUI thread: asks the running worker, if any, to stop, releases it
// from every wait on the GUI thread, and waits up to timeoutMs for it to
// end. True when no worker runs any more.
bool AbandonGraphicalWork(int timeoutMs);
