/*
 * Turns the extraction driver's reports into updates of the progress state and error texts, and
 * answers its requests for a password. An opened archive's path is held back in ArchiveName and
 * printed ahead of the first item error, so an archive without errors adds no text. A password is
 * asked for once and then kept for later requests until ForgetPassword. When a typed password
 * proves wrong and a retry is allowed, the run ends with E_ABORT before any text about that
 * failure, and WrongPasswordTyped tells the caller why.
 */
#include "gui/extract_callback_gui.h"

#include <cstdio>

#include <wx/defs.h>

#include "common/alloc_string.h"
#include "common/guarded_call.h"
#include "common/wipe.h"
#include "extract/file_names.h"
#include "extract/open_archive.h"
#include "gui/gui_flags.h"
#include "gui/password_dialog.h"
#include "gui/progress_dialog.h"
#include "gui/report_texts.h"
#include "gui/result_text.h"

// Wipes the text before the string's own destructor gives its memory back.
CExtractCallbackImp::~CExtractCallbackImp() { WipeString(Password); }

// The password and its flags are left alone, so one already held answers the next run without a
// window.
void CExtractCallbackImp::ResetForRun() {
  ArchiveErrors = 0;
  MessagesReported = false;
  WrongPasswordTyped = false;
}

void CExtractCallbackImp::ForgetPassword() {
  WipeString(Password);
  HasPassword = false;
  PasswordTyped = false;
}

// All three conditions are needed: a password given through SetPassword alone leaves PasswordTyped
// false, so its failure is reported as an ordinary error.
bool CExtractCallbackImp::StopForAnotherTry(bool wrongPassword) {
  if (!wrongPassword || !PasswordTyped || !RetryWrongPassword)
    return false;
  WrongPasswordTyped = true;
  return true;
}

void CExtractCallbackImp::ReportMessage(const UString &text) {
  MessagesReported = true;
  const AString line = WideToNarrow(text) + "\n";
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fflush(stdout);
  // Standard output has the text even when no progress dialog is attached.
  if (Progress)
    Progress->State.AddErrorMessage(text);
}

void CExtractCallbackImp::FlushArchiveName() {
  if (!ArchiveNamePending)
    return;
  if (!ArchiveName.empty())
    ReportMessage(ArchiveName);
  // Cleared even for an empty path; once cleared, further item errors of the same archive come
  // without the path.
  ArchiveNamePending = false;
}

HRESULT CExtractCallbackImp::PollStop() { return Progress ? Progress->State.PollStop() : S_OK; }

HRESULT CExtractCallbackImp::SetTotal(uint64_t total) {
  if (Progress)
    Progress->State.SetBytesTotal(total);
  return S_OK;
}

HRESULT CExtractCallbackImp::SetCompleted(const uint64_t *completed) {
  return Progress ? Progress->State.SetBytesDone(completed) : S_OK;
}

HRESULT CExtractCallbackImp::AskReplace(const wchar_t *, const FILETIME *, const uint64_t *,
                                        const wchar_t *, const FILETIME *, const uint64_t *,
                                        int32_t *answer) {
  *answer = NOverwriteAnswer::kYesToAll;
  return S_OK;
}

HRESULT CExtractCallbackImp::ReportItemStart(const wchar_t *name, bool isFolder, int32_t,
                                             const uint64_t *) {
  return GuardedCall([&] {
    ItemIsFolder = isFolder;
    ItemName = name ? name : L"";
    return Progress ? Progress->State.SetCurrentItem(name, isFolder) : S_OK;
  });
}

HRESULT CExtractCallbackImp::ReportError(const wchar_t *message) {
  return GuardedCall([&] {
    ReportMessage(message ? message : L"");
    return S_OK;
  });
}

HRESULT CExtractCallbackImp::ReportItemResult(int32_t opRes, int32_t encrypted) {
  return ReportNamedItemResult(opRes, encrypted, ItemName.c_str());
}

HRESULT CExtractCallbackImp::ReportNamedItemResult(int32_t opRes, int32_t encrypted,
                                                   const wchar_t *name) {
  return GuardedCall([&] {
    // Tested before anything is reported, so the abandoned try leaves no error text for this item.
    if (opRes != 0 && StopForAnotherTry(MeansWrongPassword(opRes, encrypted)))
      return E_ABORT;
    if (opRes != 0) {
      FlushArchiveName();
      ReportMessage(ItemResultText(opRes, encrypted, name ? name : L""));
    }
    return S_OK;
  });
}

HRESULT CExtractCallbackImp::ReportArchiveOpening(const wchar_t *path, bool) {
  return GuardedCall([&] {
    ArchiveName = path ? path : L"";
    return S_OK;
  });
}

HRESULT CExtractCallbackImp::ReportArchiveOpened(CCodecs *codecs, const CArchiveChain &chain,
                                                 const wchar_t *path, HRESULT result) {
  return GuardedCall([&] {
    if (result != S_OK && StopForAnotherTry(chain.PasswordWasAsked))
      return E_ABORT;
    ArchiveName = path ? path : L"";
    // Example: after a quiet open, the first failing item prints the path and then its own text;
    // the second prints only its own.
    ArchiveNamePending = true;
    const UString text = ArchiveOpenReport(codecs, chain, ArchiveName, result);
    if (!text.empty()) {
      ArchiveErrors++;
      ReportMessage(text);
      // The open report takes the place of the bare path, which later item errors then do not
      // print.
      ArchiveNamePending = false;
    }
    return S_OK;
  });
}

HRESULT CExtractCallbackImp::ReportNoFiles() { return S_OK; }

HRESULT CExtractCallbackImp::ReportExtractDone(HRESULT result) {
  if (result == S_OK)
    return S_OK;
  // Counted before the stop test, so a result that stops the run is in ArchiveErrors too, though
  // it gets no text here.
  ArchiveErrors++;
  if (StopsTheRun(result))
    return result;
  return GuardedCall([&] {
    FlushArchiveName();
    // ItemName still holds the last item started, so the user sees it ahead of the result's text.
    if (!ItemName.empty())
      ReportError(ItemName.c_str());
    ReportError(ResultCodeText(result).c_str());
    return S_OK;
  });
}

HRESULT CExtractCallbackImp::SetPassword(const UString &password) {
  return GuardedCall([&] {
    HasPassword = true;
    Password = password;
    return S_OK;
  });
}

HRESULT CExtractCallbackImp::CheckOpenBreak() { return PollStop(); }

HRESULT CExtractCallbackImp::ReportOpenTotal(const uint64_t *, const uint64_t *bytes) {
  if (bytes && Progress)
    Progress->State.SetBytesTotal(*bytes);
  return S_OK;
}

HRESULT CExtractCallbackImp::ReportOpenProgress(const uint64_t *files, const uint64_t *) {
  if (files && Progress)
    Progress->State.SetFilesDone(*files);
  return PollStop();
}

HRESULT CExtractCallbackImp::ReportOpenDone() { return PollStop(); }

HRESULT CExtractCallbackImp::AskOpenPassword(BSTR *password) { return GetTextPassword(password); }

HRESULT CExtractCallbackImp::GetTextPassword(BSTR *password) {
  return GuardedCall([&] {
    if (PasswordDialogDisabled && !HasPassword)
      return E_ABORT;
    if (!HasPassword) {
      CPasswordDialog dialog;
      // The progress window parents the password window; without it (or
      // when it could not be built) nobody can answer.
      if (!Progress || !Progress->WaitForDialog())
        return E_ABORT;
      dialog.AfterWrongPassword = AskAfterWrongPassword;
      if (RunPasswordDialog(dialog, Progress->DialogWindow) != wxID_OK)
        return E_ABORT;
      // An empty entry counts too: HasPassword, not the length of the text, decides whether the
      // next request opens the window.
      Password = dialog.Password;
      HasPassword = true;
      PasswordTyped = true;
    }
    return StringToAlloc(Password, password);
  });
}
