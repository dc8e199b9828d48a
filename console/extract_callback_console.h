// Console front end of an extraction: keeps the counters that decide
// whether a run succeeded, answers password and overwrite requests, and
// writes reports, the progress line and error texts to its streams. One
// object serves ExtractArchives as both openUi (its COpenCallbackConsole
// base) and extractUi; after S_OK the run failed when ArchivesWithError or
// FileErrors is non-zero, and KnownPassword holds the password used.
#pragma once

#include <cstdint>

#include "common/interfaces.h"
#include "common/strings.h"
#include "common/unknown.h"
#include "console/open_callback_console.h"
#include "extract/extract_callback_ui.h"

class CExtractCallbackConsole : public IExtractCallbackUI,
                                public IFolderArchiveExtractCallback2,
                                public ICryptoGetTextPassword,
                                public COpenCallbackConsole,
                                public CMyUnknownImp {
 public:
  Z7_COM_UNKNOWN_IMP_3(IFolderArchiveExtractCallback, IFolderArchiveExtractCallback2,
                       ICryptoGetTextPassword)

  UString ItemName;  // from the last ReportItemStart or ReportNamedItemResult
  uint64_t ArchivesTried = 0;
  bool ErrorInCurrent = false;
  bool WarningInCurrent = false;
  uint64_t ArchivesOk = 0;
  uint64_t ArchivesCantOpen = 0;
  uint64_t ArchivesWithError = 0;
  uint64_t ArchivesWithWarning = 0;
  uint64_t OpenErrors = 0;
  uint64_t OpenWarnings = 0;
  uint64_t FileErrors = 0;
  uint64_t FileErrorsInCurrent = 0;
  bool FlushEachLine = false;
  uint32_t ProgressNameLevel = 1;  // 1: the progress line names the current item
  uint32_t ItemLogLevel = 0;       // 0: no line per item
  // Set by the caller: a wrong password typed at the terminal stops the
  // run at once (no error texts) so that the caller can ask again.
  bool RetryWrongPassword = false;
  // Out: the run stopped because the typed password was wrong.
  bool WrongPasswordTyped = false;

  // Streams as in COpenCallbackConsole::Init; every counter set to 0.
  void Init(CConsoleOutStream *outStream, CConsoleOutStream *errorStream,
            CConsoleOutStream *percentStream);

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
  // IFolderArchiveExtractCallback2
  HRESULT ReportNamedItemResult(int32_t opRes, int32_t encrypted, const wchar_t *name) override;
  // ICryptoGetTextPassword
  HRESULT GetTextPassword(BSTR *password) override;

 private:
  void EndLineMaybeFlush();
  // True (and the run is to stop) when a result shows that the typed
  // password was wrong and another try is allowed.
  bool StopForAnotherTry(bool wrongPassword);
  void ReportOpenLevelProblems(const CCodecs *codecs, const CArchiveChain &chain);
};

// Text of an item's operation result, starting with "ERROR: ".
AString ItemResultText(int32_t opRes, bool encrypted);
