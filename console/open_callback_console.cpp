/*
 * Draws the progress of opening an archive on one console line and supplies the password when the
 * archive needs one. Init has to set the streams first, since without a percent stream no progress
 * is drawn. The total call settles whether files or bytes drive the percentage, and the progress
 * calls follow that choice and pass a stop request back to the caller as E_ABORT. A password, once
 * obtained, stays in KnownPassword and is copied out on each request.
 */
#include "console/open_callback_console.h"

#include <cstring>

#include "common/alloc_string.h"
#include "common/stop_signal.h"
#include "console/console_out_stream.h"
#include "common/guarded_call.h"
#include "console/password_prompt.h"

COpenCallbackConsole::~COpenCallbackConsole() {
  // explicit_bzero is not optimized away as a plain memset before destruction could be; it counts
  // bytes, hence the wchar_t factor.
  if (!KnownPassword.empty())
    explicit_bzero(&KnownPassword[0], KnownPassword.size() * sizeof(wchar_t));
}

void COpenCallbackConsole::Init(CConsoleOutStream *outStream, CConsoleOutStream *errorStream,
                                CConsoleOutStream *percentStream) {
  OutStream = outStream;
  ErrorStream = errorStream;
  Progress.Stream = percentStream;
}

void COpenCallbackConsole::ClosePercents() {
  if (HasProgress())
    Progress.ClosePrint(true);
}

void COpenCallbackConsole::ClosePercentsForOutput() {
  if (HasProgress() && Progress.Stream == OutStream)
    Progress.ClosePrint(false);
}

void COpenCallbackConsole::ClosePercentsAndFlushOutput() {
  ClosePercents();
  if (OutStream)
    OutStream->Flush();
}

HRESULT COpenCallbackConsole::CheckOpenBreak() { return StopRequested() ? E_ABORT : S_OK; }

HRESULT COpenCallbackConsole::ReportOpenTotal(const uint64_t *files, const uint64_t *bytes) {
  if (MultiArchives || !HasProgress())
    return S_OK;
  TotalFilesDefined = files != nullptr;
  if (files)
    Progress.Total = *files;
  TotalBytesDefined = bytes != nullptr;
  // A file total wins: with 200 files and 5000 bytes, Total is 200.
  if (bytes && !files)
    Progress.Total = *bytes;
  return S_OK;
}

HRESULT COpenCallbackConsole::ReportOpenProgress(const uint64_t *files, const uint64_t *bytes) {
  if (MultiArchives || !HasProgress())
    return CheckOpenBreak();
  if (files) {
    Progress.Files = *files;
    // Completed must use the unit of Total, or the percentage would mix files with bytes.
    if (TotalFilesDefined)
      Progress.Completed = *files;
    else if (bytes)
      Progress.Completed = *bytes;
  } else if (bytes && !TotalFilesDefined) {
    Progress.Completed = *bytes;
  }
  Progress.Print();
  return CheckOpenBreak();
}

HRESULT COpenCallbackConsole::ReportOpenDone() {
  ClosePercents();
  return S_OK;
}

HRESULT COpenCallbackConsole::CopyPassword(BSTR *password) {
  *password = nullptr;
  // HavePassword is set only after the request went through, so an aborted prompt is asked again
  // next time. S_FALSE (prompting disabled) also counts: the empty password is kept and
  // PasswordTyped stays false.
  if (!HavePassword) {
    ClosePercents();
    if (PromptOnTerminal) {
      const HRESULT result = RequestPasswordOnTerminal(KnownPassword, AskAfterWrongPassword);
      if (result == E_ABORT)
        return result;
      PasswordTyped = result == S_OK;
    } else {
      RINOK(RequestPassword(OutStream, false, KnownPassword));
    }
    HavePassword = true;
  }
  return StringToAlloc(KnownPassword, password);
}

HRESULT COpenCallbackConsole::AskOpenPassword(BSTR *password) {
  return GuardedCall([&] { return CopyPassword(password); });
}
