#include "app/run_sequence.h"

#include <utility>
#include <vector>

#include "config/config_block.h"
#include "app/integrity_gate.h"
#include "app/launch.h"
#include "app/messages.h"
#include "app/temp_dir.h"
#include "app/watcher.h"
#include "common/stop_signal.h"
#include "common/wipe.h"
#include "engine/crypto/key_cache.h"

namespace {

UString g_activeTempDir;

struct CSequenceEnd {
  int ExitCode = 0;
  UString Message;  // empty: nothing to show
};

CSequenceEnd Fail(const wchar_t *message) {
  return {kStubFailureCode, message ? UString(message) : UString()};
}

CSequenceEnd RunSteps(CStubStart &start, CRunFrontEnd &ui, UString &tempDir) {
  CStubOptions &opts = start.Options;
  // Asked before the question and before the program: no run goes without.
  CIntegrityGate *const integrity = start.Integrity;
  if (!integrity)
    return Fail(NStubMessage::kProcessFailure);
  if (!start.ConfigRead)
    return Fail(NStubMessage::kCannotLoadConfig);
  const AString &configText = start.ConfigText;
  UString title, beginPrompt, runProgram;
  if (!configText.empty()) {
    std::vector<CConfigPair> pairs;
    if (!ParseConfigText(configText, pairs))
      return Fail(NStubMessage::kConfigFailed);
    title = GetConfigValue(pairs, L"Title");
    beginPrompt = GetConfigValue(pairs, L"BeginPrompt");
    runProgram = GetConfigValue(pairs, L"RunProgram");
    // "Progress" and "Directory" are accepted like any key and change nothing.
  }

  const CStepResult checked = integrity->BeforeQuestion();
  if (!checked.Ok())
    return {kStubFailureCode, checked.Message()};
  if (!beginPrompt.empty() && !opts.Silent && !ui.AskToBegin(beginPrompt, title))
    return {};

  // From here on a termination signal stops the run, which then cleans up.
  InstallStopSignalHandlers();
  const CStepResult made = CreateTempDir(tempDir);
  if (!made.Ok())
    return {kStubFailureCode, made.Message()};
  TellWatcherTempDir(tempDir);
  g_activeTempDir = tempDir;

  CMyComPtr<CCodecs> codecs;
  if (!LoadCodecs(codecs))
    return Fail(NStubMessage::kCodecFailed);

  CExtractionJob job;
  job.OwnPath = opts.OwnPath;
  job.TempDir = tempDir;
  job.Password = opts.Password;
  CExtractionReport report = ui.Extract(job, codecs);
  codecs.Release();
  // The keys derived from the password are not needed any more, and only
  // the password the program may be given is kept.
  NEngine::NCrypto::ClearProcessKeyCache();
  const bool passwordGiven = opts.PasswordGiven();
  WipeString(job.Password);
  WipeString(opts.Password);
  if (PendingStopSignal())
    return Fail(nullptr);  // the process ends by the signal after clean-up
  const CStepResult intact = integrity->BeforeProgram();
  if (!intact.Ok())
    return {kStubFailureCode, intact.Message()};

  const CRunDecision decision = DecideAfterExtraction(report, runProgram, tempDir, passwordGiven);
  if (!decision.Launch)
    return {decision.ExitCode, decision.Message};
  CLaunchRequest request;
  request.Argc = start.Argc;
  request.Argv = start.Argv;
  request.TempDir = tempDir;
  request.ProgramPath = decision.ProgramPath;
  request.ShownName = runProgram;
  request.PassPassword = decision.PassPassword;
  request.Silent = opts.Silent;
  int code = -1;
  // Moved, not copied: the only copy left is wiped by the launch.
  const CStepResult started = LaunchProgram(request, std::move(report.Password), code);
  WipeString(report.Password);  // what a short password leaves in the moved-from string
  return {code, started.Message()};
}

}  // namespace

int RunInstallerSequence(CStubStart &start, CRunFrontEnd &ui) {
  UString tempDir;
  CSequenceEnd end;
  try {
    end = RunSteps(start, ui, tempDir);
  } catch (...) {
    // An exception that escaped the run (every layer reports failures as
    // results, so only the unforeseen) ends it as a failure, and still
    // cleans up.
    end = {kStubFailureCode, UString()};
  }
  if (end.ExitCode != 0 && !end.Message.empty() && !PendingStopSignal())
    ui.ShowError(end.Message);
  RemoveTempDir(tempDir);
  if (!tempDir.empty())
    TellWatcherTempDirRemoved();
  g_activeTempDir.clear();
  // Stopped by a termination signal: end as killed by it (a shell sees 128 + n).
  if (const int sig = PendingStopSignal())
    EndBySignal(sig);
  return end.ExitCode;
}

const UString &ActiveRunTempDir() { return g_activeTempDir; }
