#include "app/sfx_app.h"

#include <wx/msgdlg.h>
#include <wx/statusbr.h>

#include <unistd.h>

#include <cstdio>
#include <vector>

#include "app/command_line.h"
#include "app/config_block.h"
#include "app/extraction_run.h"
#include "app/launch.h"
#include "app/messages.h"
#include "app/std_streams.h"
#include "app/temp_dir.h"
#include "app/toolkit_env.h"
#include "common/own_image.h"
#include "common/stop_signal.h"
#include "common/wipe.h"
#include "console/password_prompt.h"
#include "extract/file_names.h"
#include "extract/registry.h"
#include "gui/gui_flags.h"
#include "gui/gui_thread.h"
#include "gui/request_channel.h"
#include "gui/wx_text.h"

namespace {

std::vector<AString> g_RawArgs;
std::vector<char *> g_ArgArray;  // points into g_RawArgs; modified in place by SplitCommandLine

void EnterSilentMode() {
  PasswordDialogDisabled = true;
  PasswordPromptEnabled = false;
  DetachStdStreams();
}

// A silent run has opened no window and holds nothing the toolkit's
// clean-up must release, but that clean-up would still load the toolkit's
// theme (a third of a silent start-up). The process ends here instead,
// with the status the toolkit would have given it.
[[noreturn]] void EndSilentProcess(int32_t exitCode) {
  std::fflush(nullptr);
  RestoreStdStreams();
  _exit(exitCode & 0xFF);
}

}  // namespace

void SetRawArguments(int argc, char **argv) {
  g_RawArgs.assign(argv, argv + argc);
  g_ArgArray.clear();
  for (AString &a : g_RawArgs)
    g_ArgArray.push_back(a.data());
  g_ArgArray.push_back(nullptr);
}

wxBEGIN_EVENT_TABLE(TrSfxFrame, wxFrame)
  EVT_MENU(RequestCommandId, TrSfxFrame::OnRequest)
wxEND_EVENT_TABLE()

TrSfxFrame::TrSfxFrame()
    : wxFrame(nullptr, wxID_ANY, wxT("Tarvelle Setup Wizard Main Window"), wxPoint(50, 50),
              wxSize(450, 340), wxDEFAULT_FRAME_STYLE, wxT("frame")) {
  CreateStatusBar(2, wxSTB_DEFAULT_STYLE, 0, wxT("status_line"));
}

void TrSfxFrame::OnRequest(wxCommandEvent &event) { CompleteRequest(event.GetInt()); }

bool TrSfxApp::OnInit() {
  // The toolkit is up; the started program must not inherit its settings.
  RestoreToolkitEnvironment();
  // The own file: the running image, not whatever argument 0 names here.
  SetOwnImagePath(OwnFilePath(g_RawArgs.empty() ? AString() : g_RawArgs[0]));
  LocaleConversion = true;
  RecordGuiThread();
  return true;
}

// The hidden frame only receives the extraction worker's requests, which a
// silent run never sends. Creating it loads the toolkit's theme and fonts
// (tens of milliseconds), so only a graphical run creates it, before
// anything that may need it.
void TrSfxApp::CreateRequestFrame() {
  auto *frame = new TrSfxFrame();
  SetDefaultRequestWindow(frame);
  SetTopWindow(frame);
}

int TrSfxApp::OnRun() {
  UString tempDir;
  try {
    m_exitCode = RunSequence(tempDir);
  } catch (...) {
    // An exception that escaped the run (every layer reports failures as
    // results, so only the unforeseen) ends it as a failure, and still
    // cleans up.
    m_exitCode = kStubFailureCode;
    m_exitMessage.clear();
  }
  if (!m_silent && m_exitCode != 0 && !m_exitMessage.empty() && !PendingStopSignal()) {
    wxMessageDialog box(nullptr, m_exitMessage, wxT("Error"), wxICON_ERROR);
    box.ShowModal();
  }
  RemoveTempDir(tempDir);
  // Stopped by a termination signal: end as killed by it (a shell sees 128 + n).
  if (const int sig = PendingStopSignal())
    EndBySignal(sig);
  if (m_silent)
    EndSilentProcess(m_exitCode);
  return m_exitCode;
}

int TrSfxApp::RunSequence(UString &tempDir) {
  const int argc = static_cast<int>(g_RawArgs.size());
  char **argv = g_ArgArray.data();
  UStringVector list;
  SplitCommandLine(argc, argv, list);
  CStubOptions opts = ParseStubOptions(list, [] { EnterSilentMode(); });
  if (!OwnImagePath().empty())
    opts.OwnPath = NarrowToWide(OwnImagePath());
  m_silent = opts.Silent;
  if (!m_silent)
    CreateRequestFrame();

  AString configText;
  if (!ReadConfigBlock(opts.OwnPath, configText)) {
    m_exitMessage = ToWx(NStubMessage::kCannotLoadConfig);
    return kStubFailureCode;
  }
  UString title, beginPrompt, runProgram;
  if (!configText.empty()) {
    std::vector<CConfigPair> pairs;
    if (!ParseConfigText(configText, pairs)) {
      m_exitMessage = ToWx(NStubMessage::kConfigFailed);
      return kStubFailureCode;
    }
    title = GetConfigValue(pairs, L"Title");
    beginPrompt = GetConfigValue(pairs, L"BeginPrompt");
    runProgram = GetConfigValue(pairs, L"RunProgram");
    // "Progress" and "Directory" are accepted like any key and change nothing.
  }

  if (!beginPrompt.empty() && !m_silent) {
    // The question is the caption and the title is the message.
    wxMessageDialog question(nullptr, ToWx(title), ToWx(beginPrompt), wxYES_NO | wxICON_QUESTION);
    if (question.ShowModal() != wxID_YES)
      return 0;
  }

  // From here on a termination signal stops the run, which then cleans up.
  InstallStopSignalHandlers();
  UString tempProblem;
  if (!CreateTempDir(tempDir, &tempProblem)) {
    m_exitMessage = ToWx(tempProblem.empty() ? UString(NStubMessage::kTempDirFailed) : tempProblem);
    return kStubFailureCode;
  }

  CMyComPtr<CCodecs> codecs;
  if (!LoadCodecs(codecs)) {
    m_exitMessage = ToWx(NStubMessage::kCodecFailed);
    return kStubFailureCode;
  }

  CExtractionJob job;
  job.OwnPath = opts.OwnPath;
  job.TempDir = tempDir;
  job.Silent = m_silent;
  job.Password = opts.Password;
  CExtractionReport report = RunExtraction(job, codecs);
  codecs.Release();
  // Only the password the program may be given is kept.
  const bool passwordGiven = opts.PasswordGiven();
  WipeString(job.Password);
  WipeString(opts.Password);
  if (PendingStopSignal())
    return kStubFailureCode;  // OnRun ends the process by the signal after clean-up

  const CRunDecision decision =
      DecideAfterExtraction(report, runProgram, tempDir, passwordGiven);
  m_exitMessage = ToWx(decision.Message);
  if (!decision.Launch)
    return decision.ExitCode;
  int startError = 0;
  const int code = LaunchProgram(argc, argv, tempDir, decision.ProgramPath, report.Password,
                                 decision.PassPassword, m_silent, &startError);
  WipeString(report.Password);
  if (startError != 0)
    m_exitMessage = ToWx(ProgramStartFailedText(runProgram, startError));
  return code;
}
