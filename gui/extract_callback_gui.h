// The front-end callback of graphical mode: turns the extraction's reports
// into progress-state updates and error texts, answers the replace
// question without asking, and asks for a password through the password
// dialog. Called on the worker thread during a run.
#pragma once

#include "common/interfaces.h"
#include "common/strings.h"
#include "extract/extract_callback_ui.h"

class CProgressDialog;

class CExtractCallbackImp : public IExtractCallbackUI,
                            public IOpenCallbackUI,
                            public IFolderArchiveExtractCallback2,
                            public ICryptoGetTextPassword,
                            public CMyUnknownImp {
 public:
  Z7_COM_UNKNOWN_IMP_3(IFolderArchiveExtractCallback, IFolderArchiveExtractCallback2,
                       ICryptoGetTextPassword)

  UString ArchiveName;
  bool ArchiveNamePending = false;
  UString ItemName;
  bool ItemIsFolder = false;
  CProgressDialog *Progress = nullptr;  // borrowed; set by RunGuiExtraction
  uint32_t ArchiveErrors = 0;           // archive-level failures
  bool MessagesReported = false;        // at least one error text was reported
  bool HasPassword = false;
  UString Password;
  // The password came from the password window during this run.
  bool PasswordTyped = false;
  // Set by the caller: a wrong typed password stops the run at once (no
  // error texts) so that the caller can ask again.
  bool RetryWrongPassword = false;
  // Out: the run stopped because the typed password was wrong.
  bool WrongPasswordTyped = false;
  // The password window says that the password typed before was wrong.
  bool AskAfterWrongPassword = false;

  ~CExtractCallbackImp();
  // Forgets the password (wiped) so that the next request asks again.
  void ForgetPassword();

  void ResetForRun();
  // Reports one error text: standard output (one line) and the final box.
  void ReportMessage(const UString &text);
  // Reports the archive path once, ahead of the first item error.
  void FlushArchiveName();

  // IProgress
  HRESULT SetTotal(uint64_t total) override;
  HRESULT SetCompleted(const uint64_t *completed) override;
  // IFolderArchiveExtractCallback
  HRESULT AskReplace(const wchar_t *existName, const FILETIME *existTime,
                     const uint64_t *existSize, const wchar_t *newName, const FILETIME *newTime,
                     const uint64_t *newSize, int32_t *answer) override;
  HRESULT ReportItemStart(const wchar_t *name, bool isFolder, int32_t askMode,
                          const uint64_t *position) override;
  HRESULT ReportError(const wchar_t *message) override;
  HRESULT ReportItemResult(int32_t opRes, int32_t encrypted) override;
  // IExtractCallbackUI
  HRESULT ReportArchiveOpening(const wchar_t *path, bool testMode) override;
  HRESULT ReportArchiveOpened(CCodecs *codecs, const CArchiveChain &chain, const wchar_t *path,
                              HRESULT result) override;
  HRESULT ReportNoFiles() override;
  HRESULT ReportExtractDone(HRESULT result) override;
  HRESULT SetPassword(const UString &password) override;
  // IOpenCallbackUI
  HRESULT CheckOpenBreak() override;
  HRESULT ReportOpenTotal(const uint64_t *files, const uint64_t *bytes) override;
  HRESULT ReportOpenProgress(const uint64_t *files, const uint64_t *bytes) override;
  HRESULT ReportOpenDone() override;
  HRESULT AskOpenPassword(BSTR *password) override;
  // IFolderArchiveExtractCallback2
  HRESULT ReportNamedItemResult(int32_t opRes, int32_t encrypted, const wchar_t *name) override;
  // ICryptoGetTextPassword
  HRESULT GetTextPassword(BSTR *password) override;

 private:
  HRESULT PollStop();
  // True (and the run is to stop) when a result shows that the typed
  // password was wrong and another try is allowed.
  bool StopForAnotherTry(bool wrongPassword);
};
