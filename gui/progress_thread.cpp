/*
 * Runs a job on its own thread while the calling thread stays in the progress dialog. WorkerEntry
 * calls ThreadMain, which runs RunWork and stores a failure or exception text in State; the
 * CFinish guard then hands over to the dialog, and WorkerEnded is set last.
 */
#include "gui/progress_thread.h"

#include <atomic>
#include <system_error>
#include <thread>

#include "gui/request_channel.h"
#include "gui/work_outcome.h"

namespace {
// The work whose dialog is running, for AbandonGraphicalWork.
std::atomic<CProgressThreadVirt *> g_activeWork{nullptr};
}  // namespace

int CProgressThreadVirt::StartWithDialog(const UString &title, wxWindow *parent) {
  std::thread worker;
  try {
    worker = std::thread(&CProgressThreadVirt::WorkerEntry, this);
  } catch (const std::system_error &e) {
    return e.code().value();
  }
  g_activeWork.store(this);
  Progress.RunWithDialog(title, worker, parent);
  // RunWithDialog has joined the worker by now, so there is nothing left to abandon.
  g_activeWork.store(nullptr);
  return 0;
}

void CProgressThreadVirt::WorkerEntry() {
  try {
    ThreadMain();
    FinishedNormally = true;
  } catch (...) {
    Result = E_FAIL;
  }
  WorkerEnded.Set();
}

bool AbandonGraphicalWork(int timeoutMs) {
  CloseRequestChannel();
  CProgressThreadVirt *work = g_activeWork.load();
  if (!work)
    return true;
  work->Progress.Abandon();
  return work->WorkerEnded.WaitFor(timeoutMs);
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
    // Must happen before finish is destroyed, because its destructor makes the GUI thread read
    // this text.
    Progress.State.SetFinalError(message);
    if (Result == S_OK)
      Result = E_FAIL;
  }
}
