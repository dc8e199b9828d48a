#include "app/extraction_run.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "app/extraction_setup.h"
#include "app/temp_dir.h"
#include "common/stop_signal.h"
#include "common/wipe.h"
#include "console/console_out_stream.h"
#include "console/extract_callback_console.h"
#include "extract/extract_archives.h"
#include "extract/file_names.h"
#include "gui/work_outcome.h"

namespace {

// The console front end with the given streams and the command line's key.
CExtractCallbackConsole *NewConsoleCallback(const CExtractionJob &job, CConsoleOutStream *out,
                                            CConsoleOutStream *err, CConsoleOutStream *percent) {
  auto *console = new CExtractCallbackConsole;
  console->Init(out, err, percent);
  console->HavePassword = !job.Password.empty();
  console->KnownPassword = job.Password;
  return console;
}

void FillFromConsole(CExtractionReport &report, const CExtractCallbackConsole &console) {
  // An archive that could not be opened extracted nothing: an error too.
  report.ErrorsCounted =
      console.ArchivesWithError != 0 || console.FileErrors != 0 || console.ArchivesCantOpen != 0;
  report.Password = console.KnownPassword;
}

// One run of the terminal mode's extraction, and what it has to tell.
struct CTerminalAttempt {
  CExtractionReport Report;
  AString Errors;  // the error texts, in the order they came
  UString ErrorMessage;
  UString ExceptionText;
  bool WrongPasswordTyped = false;  // stopped for another password try
};

CTerminalAttempt RunTerminalAttempt(const CExtractionJob &job, CCodecs *codecs,
                                    const CExtractionSetup &setup, CConsoleOutStream &terminal,
                                    bool retryWrongPassword, bool afterWrongPassword) {
  char *errorBuffer = nullptr;
  size_t errorSize = 0;
  CConsoleOutStream errors;
  errors.Attach(open_memstream(&errorBuffer, &errorSize), true);
  CExtractCallbackConsole *console = NewConsoleCallback(job, nullptr, &errors, &terminal);
  console->PromptOnTerminal = true;
  console->RetryWrongPassword = retryWrongPassword;
  console->AskAfterWrongPassword = afterWrongPassword;
  CMyComPtr<IExtractCallbackUI> holder = console;

  CTerminalAttempt attempt;
  try {
    attempt.Report.Result = ExtractArchives(codecs, {job.OwnPath}, setup.Selection(), setup.Settings,
                                            console, console, attempt.ErrorMessage);
  } catch (...) {
    attempt.ExceptionText = CurrentExceptionText();
    attempt.Report.Result = E_FAIL;
  }
  FillFromConsole(attempt.Report, *console);
  attempt.WrongPasswordTyped = console->WrongPasswordTyped;
  errors.Close();
  attempt.Errors.assign(errorBuffer ? errorBuffer : "", errorSize);
  std::free(errorBuffer);
  return attempt;
}

// Drops blank lines at both ends of a report.
AString TrimBlankLines(const AString &text) {
  const size_t first = text.find_first_not_of("\n");
  if (first == AString::npos)
    return AString();
  const size_t last = text.find_last_not_of("\n");
  return text.substr(first, last - first + 1);
}

}  // namespace

bool LoadCodecs(CMyComPtr<CCodecs> &codecs) {
  codecs = new CCodecs;
  return codecs->LoadRegistry() == S_OK;
}

CExtractionReport RunSilentExtraction(const CExtractionJob &job, CCodecs *codecs) {
  const CExtractionSetup setup(job.TempDir);
  if (setup.Result != S_OK)
    return FailedExtraction(setup.Result);
  g_ConsoleOut.Open("/dev/null", "wt");
  g_ConsoleErr.Open("/dev/null", "wt");
  CExtractCallbackConsole *console = NewConsoleCallback(job, &g_ConsoleOut, &g_ConsoleErr, &g_ConsoleOut);
  CMyComPtr<IExtractCallbackUI> holder = console;

  CExtractionReport report;
  UString errorMessage;  // not shown: silent mode only reports through the exit code
  report.Result = ExtractArchives(codecs, {job.OwnPath}, setup.Selection(), setup.Settings,
                                  console, console, errorMessage);
  FillFromConsole(report, *console);
  g_ConsoleOut.Close();
  g_ConsoleErr.Close();
  return report;
}

CExtractionReport RunTerminalExtraction(const CExtractionJob &job, CCodecs *codecs) {
  const CExtractionSetup setup(job.TempDir);
  if (setup.Result != S_OK)
    return FailedExtraction(setup.Result);
  // The progress line and the password prompt go to the terminal; the
  // archive listing and the summary lines are not shown; errors are
  // collected and told once at the end.
  CConsoleOutStream terminal;
  terminal.Attach(stdout, false);
  // A wrong password typed at the prompt is asked for again, in a fresh
  // run over an emptied directory, until the last try.
  CTerminalAttempt attempt;
  for (int tries = 1;; tries++) {
    attempt = RunTerminalAttempt(job, codecs, setup, terminal, tries < kPasswordTries, tries > 1);
    if (!attempt.WrongPasswordTyped || StopRequested())
      break;
    WipeString(attempt.Report.Password);
    EmptyTempDir(job.TempDir);
  }
  CExtractionReport &report = attempt.Report;
  terminal.Flush();

  const bool failed = report.ErrorsCounted || (report.Result != S_OK && report.Result != E_ABORT);
  if (failed) {
    AString text = attempt.Errors;
    const UString finalError = FinalErrorText(report.Result, attempt.ExceptionText, attempt.ErrorMessage);
    if (!finalError.empty())
      text += "\n" + WideToNarrow(finalError);
    text = TrimBlankLines(text);
    if (!text.empty()) {
      std::fprintf(stderr, "%s\n", text.c_str());
      std::fflush(stderr);
      report.MessageShown = true;
    }
  }
  return report;
}
