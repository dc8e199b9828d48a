#include "app/extraction_run.h"

#include "app/temp_dir.h"
#include "common/stop_signal.h"
#include "console/console_out_stream.h"
#include "engine/crypto/key_cache.h"
#include "console/extract_callback_console.h"
#include "extract/extract_archives.h"
#include "extract/extract_settings.h"
#include "extract/selection.h"
#include "gui/extract_callback_gui.h"
#include "gui/extract_thread.h"

namespace {

// Tries of a password typed into the password window.
constexpr int kPasswordTries = 3;

CExtractionReport RunSilent(const CExtractionJob &job, CCodecs *codecs,
                            const CSelectionNode &selection, const CExtractSettings &settings) {
  g_ConsoleOut.Open("/dev/null", "wt");
  g_ConsoleErr.Open("/dev/null", "wt");
  auto *console = new CExtractCallbackConsole;
  CMyComPtr<IExtractCallbackUI> holder = console;
  console->Init(&g_ConsoleOut, &g_ConsoleErr, &g_ConsoleOut);
  console->HavePassword = !job.Password.empty();
  console->KnownPassword = job.Password;

  CExtractionReport report;
  UString errorMessage;  // not shown: silent mode only reports through the exit code
  report.Result = ExtractArchives(codecs, {job.OwnPath}, selection, settings, console, console,
                                  errorMessage);
  report.ErrorsCounted = console->ArchivesWithError != 0 || console->FileErrors != 0;
  report.Password = console->KnownPassword;
  g_ConsoleOut.Close();
  g_ConsoleErr.Close();
  return report;
}

CExtractionReport RunGraphical(const CExtractionJob &job, CCodecs *codecs,
                               const CSelectionNode &selection, CExtractSettings &settings) {
  auto *gui = new CExtractCallbackImp;
  CMyComPtr<IExtractCallbackUI> holder = gui;
  gui->ResetForRun();
  gui->HasPassword = !job.Password.empty();
  gui->Password = job.Password;

  CExtractionReport report;
  const UStringVector paths = {job.OwnPath};
  // A wrong password typed into the password window is asked for again,
  // in a fresh run over an emptied directory, until the last try.
  for (int attempt = 1;; attempt++) {
    gui->RetryWrongPassword = attempt < kPasswordTries;
    report.Result =
        RunGuiExtraction(codecs, paths, selection, settings, report.MessageShown, gui, nullptr);
    if (!gui->WrongPasswordTyped || PendingStopSignal())
      break;
    EmptyTempDir(job.TempDir);
    gui->ForgetPassword();
    gui->AskAfterWrongPassword = true;
  }
  report.ErrorsCounted = gui->ArchiveErrors != 0 || gui->MessagesReported;
  report.Password = gui->Password;
  return report;
}

}  // namespace

bool LoadCodecs(CMyComPtr<CCodecs> &codecs) {
  codecs = new CCodecs;
  return codecs->LoadRegistry() == S_OK;
}

CExtractionReport RunExtraction(const CExtractionJob &job, CCodecs *codecs) {
  CSelectionRules rules;
  rules.AddPendingRule(true, L"*", true, true);
  CExtractionReport failed;
  failed.Result = rules.CommitPendingRules(NPathMode::kFullPaths);
  if (failed.Result != S_OK)
    return failed;
  const CSelectionNode &selection = rules.Prefixes.front().Head;
  CExtractSettings settings = InstallerExtractSettings(job.TempDir);
  CExtractionReport report = job.Silent ? RunSilent(job, codecs, selection, settings)
                                        : RunGraphical(job, codecs, selection, settings);
  // The keys derived from the password are not needed any more.
  NEngine::NCrypto::ClearProcessKeyCache();
  return report;
}
