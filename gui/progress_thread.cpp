#include "gui/progress_thread.h"

#include <system_error>
#include <thread>

#include "gui/work_outcome.h"

int CProgressThreadVirt::StartWithDialog(const UString &title, wxWindow *parent) {
  std::thread worker;
  try {
    worker = std::thread(&CProgressThreadVirt::WorkerEntry, this);
  } catch (const std::system_error &e) {
    return e.code().value();
  }
  Progress.RunWithDialog(title, worker, parent);
  return 0;
}

void CProgressThreadVirt::WorkerEntry() {
  try {
    ThreadMain();
    FinishedNormally = true;
  } catch (...) {
    Result = E_FAIL;
  }
}

void CProgressThreadVirt::ThreadMain() {
  // Hands the end to the GUI thread even when an exception leaves.
  struct CFinish {
    CProgressDialog &Dialog;
    ~CFinish() { Dialog.WorkerFinished(); }
  } finish{Progress};

  UString caught;
  try {
    Result = RunWork();
  } catch (...) {
    caught = CurrentExceptionText();  // Result keeps E_FAIL
  }
  const UString message = FinalErrorText(Result, caught, FinalError);
  if (!message.empty()) {
    Progress.State.SetFinalError(message);
    if (Result == S_OK)
      Result = E_FAIL;
  }
}
