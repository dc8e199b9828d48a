// Console front end for opening an archive: open progress on the
// progress line and password requests (no prompt in silent mode).
#pragma once

#include "common/strings.h"
#include "console/progress_line.h"
#include "extract/extract_callback_ui.h"

class CConsoleOutStream;

class COpenCallbackConsole : public IOpenCallbackUI {
 public:
  CProgressLine Progress;
  CConsoleOutStream *OutStream = nullptr;    // reports; may be none
  CConsoleOutStream *ErrorStream = nullptr;  // errors; may be none
  bool PromptOnTerminal = false;  // the password prompt is the terminal's, not OutStream's
  bool TotalFilesDefined = false;
  bool TotalBytesDefined = false;
  bool MultiArchives = false;  // when set, opening shows no progress
  bool HavePassword = false;
  UString KnownPassword;       // never printed
  // The password was typed at the terminal prompt during this run.
  bool PasswordTyped = false;
  // The terminal prompt says that the password typed before was wrong.
  bool AskAfterWrongPassword = false;

  ~COpenCallbackConsole() override;

  // Reports go to outStream, errors to errorStream, the progress line to
  // percentStream (none: no progress line). Any of them may be null.
  void Init(CConsoleOutStream *outStream, CConsoleOutStream *errorStream,
            CConsoleOutStream *percentStream);

  HRESULT CheckOpenBreak() override;
  HRESULT ReportOpenTotal(const uint64_t *files, const uint64_t *bytes) override;
  HRESULT ReportOpenProgress(const uint64_t *files, const uint64_t *bytes) override;
  HRESULT ReportOpenDone() override;
  HRESULT AskOpenPassword(BSTR *password) override;

 protected:
  bool HasProgress() const { return Progress.Stream != nullptr; }
  // Erases the progress line and flushes its stream.
  void ClosePercents();
  // Erases the progress line, without flushing, when it shares the output
  // stream (so a report does not land in the middle of it).
  void ClosePercentsForOutput();
  // Erases the progress line and flushes the output stream.
  void ClosePercentsAndFlushOutput();
  // Obtains the password once (prompting when allowed) and hands out an
  // allocated copy.
  HRESULT CopyPassword(BSTR *password);
};
