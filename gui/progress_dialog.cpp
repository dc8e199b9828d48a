/*
 * Drives the modal progress window on the GUI thread and settles its end with the worker thread.
 * RunWithDialog blocks in the modal loop; Initialize sets DialogCreated, which releases a worker
 * waiting in WorkerFinished or WaitForDialog, and starts the timer whose ticks copy snapshots of
 * State into the controls. When the work ends, WorkerFinished sends kFinishMessage, whose handler
 * stops the timer, shows the results and closes the window.
 */
#include "gui/progress_dialog.h"

#include <wx/gauge.h>
#include <wx/window.h>

#include "common/stop_signal.h"
#include "gui/dialog_registry.h"
#include "gui/error_list.h"
#include "gui/message_box.h"
#include "gui/progress_window.h"
#include "gui/string_table.h"
#include "gui/wx_text.h"

using namespace NWindows::NControl;

namespace {
constexpr CStringTableEntry kProgressStrings[] = {
    {408, L"&Close"},
    {411, L"&Continue"},
    {447, L"Paused"},
    {0, nullptr},
};
const CDialogRegistration kProgressRegistration = {kProgressDialogKind, CreateProgressWindow,
                                                   kProgressStrings};
// Registered here, in the unit every user of the dialog links, so that the
// record cannot be dropped by the linker.
const bool kRegistered = (AddDialogRegistration(&kProgressRegistration), true);
}  // namespace

int CProgressDialog::RunWithDialog(const UString &title, std::thread &worker, wxWindow *parent) {
  (void)kRegistered;
  Title = title;
  int result = 0;
  try {
    result = RunDialog(this, WindowKind, parent);
  } catch (...) {
    result = 0;
  }
  if (!Created) {
    // No window: nobody can watch or cancel the work, and the GUI thread
    // will not serve its requests while it waits below.
    State.RequestStop();
    // Must be written before the event is set: the worker reads it as soon as its wait returns,
    // and on false it would send its message to a window that does not exist.
    WindowFailed = true;
    Created = true;
    DialogCreated.Set();
  }
  // Joining also keeps the caller's std::thread from being destroyed while joinable, which would
  // terminate the program.
  if (worker.joinable())
    worker.join();
  if (!ResultsShown)
    ShowMessageBox(parent, L"Progress Error", L"Tarvelle Wizard", wxICON_ERROR);
  return result;
}

void CProgressDialog::WorkerFinished() {
  // A short job can end before the window has been built, so the worker waits before it reads
  // WindowFailed.
  DialogCreated.Wait();
  if (WindowFailed)
    return;
  SendDialogMessage(this, kFinishMessage);
}

void CProgressDialog::Abandon() {
  State.RequestStop();
  // Once Initialize has run, the event is already set and only the stop request matters. Otherwise
  // Created becomes true here, so RunWithDialog later passes over its own failure branch.
  if (!Created) {
    WindowFailed = true;
    Created = true;
    DialogCreated.Set();
  }
}

bool CProgressDialog::WaitForDialog() {
  DialogCreated.Wait();
  return !WindowFailed;
}

bool CProgressDialog::Initialize() {
  bar_ = CBarScale();
  // The unset value differs from a real count, so a first count of 0 is still written. For
  // ShownPercent it keeps a percentage out of the title until one has been computed.
  ShownPercent = ShownSeconds = ShownTotalSize = ShownProcessed = kProgressUnset;
  TickAtLast = TickCountMs();
  ElapsedMs = 0;
  ShownFiles.clear();
  Gauge.Attach(dynamic_cast<wxGauge *>(GetItem(NProgressItem::kGauge)));
  Created = true;
  DialogCreated.Set();
  // The button's own text is kept so that it can be restored when a paused run continues.
  // UpdatePauseLabel needs all three texts, so they are loaded before it is called.
  if (wxWindow *pause = GetItem(NProgressItem::kPause))
    PauseLabel = FromWx(pause->GetLabel());
  ContinueLabel = MyLoadString(411);
  PausedWord = MyLoadString(447);
  UpdatePauseLabel();
  ShortenLimit = 82;
  TimerHandle = StartTimer(3, 200);
  return false;
}

bool CProgressDialog::ButtonPressed(int id, wxWindow *) {
  if (id != NProgressItem::kPause)
    return false;
  TogglePause();
  return true;
}

bool CProgressDialog::MessageReceived(int message, long, long) {
  if (message != kFinishMessage)
    return false;
  // Without this, ticks could go on refreshing the fields while the result boxes are open.
  StopTimer(TimerHandle);
  TimerHandle = 0;
  return ShowFinalResults();
}

bool CProgressDialog::TimerTick(int) {
  if (!State.IsPaused())
    RefreshProgress(false);
  return true;
}

void CProgressDialog::SetBarTotal(uint64_t total) {
  int32_t range = 0;
  if (bar_.SetTotal(total, range))
    Gauge.SetBounds(0, range);
}

void CProgressDialog::SetBarDone(uint64_t done) {
  int32_t pos = 0;
  if (bar_.SetDone(done, pos))
    Gauge.SetPosition(pos);
}

void CProgressDialog::ShowSizeValue(int item, uint64_t value, uint64_t &lastShown) {
  if (value == lastShown)
    return;
  lastShown = value;
  SetItemLabel(item, SizeValueText(value));
}

// Works from a single snapshot, so the values shown belong together. Path, total size and bar
// follow on each call; the file count and the processed size follow only when the whole second
// changes or showAll is set.
void CProgressDialog::RefreshProgress(bool showAll) {
  const CProgressSnapshot now = State.Snapshot();
  const bool pathChanged = now.CurrentPath != ShownPath || now.CurrentIsFolder != ShownIsFolder;
  if (pathChanged) {
    ShownPath = now.CurrentPath;
    ShownIsFolder = now.CurrentIsFolder;
  }
  const uint32_t tick = TickCountMs();

  // Position starts unset, which is not 0, so the first known total gets through and scales the
  // gauge. After that the bar is left alone while nothing is done, unless a total of 0 turns into
  // a real one.
  if (now.BytesTotal != kProgressUnset &&
      (now.BytesDone != 0 || bar_.Position != 0 || (bar_.Total == 0 && now.BytesTotal != 0))) {
    SetBarTotal(now.BytesTotal);
    SetBarDone(now.BytesDone);
  }
  ShowSizeValue(NProgressItem::kTotalSize, now.BytesTotal, ShownTotalSize);

  // Unsigned 32-bit subtraction survives a wrap of the tick counter: from 0xFFFFFFF0 to 0x10 it
  // gives 32.
  ElapsedMs += static_cast<uint32_t>(tick - TickAtLast);
  TickAtLast = tick;
  const uint64_t seconds = ElapsedMs / 1000;
  bool showCounts = showAll;
  if (seconds != ShownSeconds) {
    ShownSeconds = seconds;
    SetItemLabel(NProgressItem::kElapsed, FormatElapsed(seconds));
    showCounts = true;
  }
  if (showCounts) {
    ShownPercent = ProgressPercent(now.BytesTotal, now.BytesDone);
    const UString files = std::to_wstring(now.FilesDone);
    if (files != ShownFiles) {
      ShownFiles = files;
      SetItemLabel(NProgressItem::kFiles, files);
    }
    ShowSizeValue(NProgressItem::kProcessed, now.BytesDone, ShownProcessed);
  }
  if (pathChanged)
    SetItemLabel(NProgressItem::kCurrentItem,
                 CurrentItemText(ShownPath, ShownIsFolder, ShortenLimit));
}

void CProgressDialog::UpdateTitle() {
  SetDialogTitle(ProgressTitle(State.IsPaused(), PausedWord, ShownPercent, Title));
}

void CProgressDialog::UpdatePauseLabel() {
  SetItemLabel(NProgressItem::kPause, State.IsPaused() ? ContinueLabel : PauseLabel);
  UpdateTitle();
}

void CProgressDialog::TogglePause() {
  const bool pause = !State.IsPaused();
  State.SetPaused(pause);
  const uint32_t tick = TickCountMs();
  // Pausing adds the time since the last tick; resuming only moves TickAtLast to now, which leaves
  // the pause out. With the last tick 150 ms ago, pausing adds 150 and a ten second pause adds
  // nothing.
  if (pause)
    ElapsedMs += static_cast<uint32_t>(tick - TickAtLast);
  TickAtLast = tick;
  UpdatePauseLabel();
}

bool CProgressDialog::ShowFinalResults() {
  RefreshProgress(true);
  SetItemLabel(NProgressItem::kCancel, MyLoadString(408));
  SetItemEnabled(NProgressItem::kPause, false);
  const UString finalError = State.FinalError();
  const size_t messageCount = State.ErrorMessageCount();
  // A termination signal or a stop of the run itself ends the run at once:
  // the run tells why, if anything.
  if (StopRequested()) {
    // Set although no box appears, because RunWithDialog would otherwise report a Progress Error.
    ResultsShown = true;
    FinishDialog(0);
    return true;
  }
  // Every box keeps its OK button on the screen, however long the list.
  const size_t maxLines = ScreenfulOfLines(DialogWindow);
  if (!finalError.empty()) {
    ResultsShown = true;
    ShowMessageBox(DialogWindow, FitErrorLines({finalError}, maxLines), L"Tarvelle Wizard",
                   wxICON_ERROR);
  }
  if (messageCount == 0) {
    ResultsShown = true;
  } else {
    // The final error stands on a line of its own ahead of the list.
    std::vector<UString> texts;
    // With a final error and two collected messages, the box above shows the error alone and this
    // one is built from all three texts.
    if (!finalError.empty())
      texts.push_back(finalError);
    for (const UString &message : State.ErrorMessages())
      texts.push_back(message);
    ShowMessageBox(DialogWindow, FitErrorLines(texts, maxLines), L"Tarvelle Wizard - Error",
                   wxOK | wxICON_ERROR);
    ResultsShown = true;
  }
  FinishDialog(0);
  return true;
}
