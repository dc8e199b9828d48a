#include "gui/progress_thread.h"

#include <system_error>
#include <thread>

#include "extract/file_names.h"
#include "gui/result_text.h"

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

  UString message;
  try {
    Result = RunWork();
  } catch (const wchar_t *text) {
    message = text ? text : L"";
  } catch (const UString &text) {
    message = text;
  } catch (const char *text) {
    message = NarrowToWide(text ? text : "");
  } catch (int value) {
    message = L"Error #" + std::to_wstring(static_cast<unsigned>(value));
  } catch (unsigned value) {
    message = L"Error #" + std::to_wstring(value);
  } catch (long value) {
    message = L"Error #" + std::to_wstring(static_cast<unsigned long>(value));
  } catch (unsigned long value) {
    message = L"Error #" + std::to_wstring(value);
  } catch (...) {
    message = L"Error";
  }
  if (Result != E_ABORT && message.empty() && Result != S_OK)
    message = ResultText(Result);
  if (!FinalError.empty()) {
    if (!message.empty())
      message += L'\n';
    message += FinalError;
  }
  if (!message.empty()) {
    Progress.State.SetFinalError(message);
    if (Result == S_OK)
      Result = E_FAIL;
  }
}
