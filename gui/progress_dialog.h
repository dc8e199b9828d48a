// The progress dialog: the logic of the modal window that shows the
// extraction's progress while a worker thread runs it, and shows the
// collected errors when the worker ends.
#pragma once

#include <thread>

#include "common/strings.h"
#include "gui/controls.h"
#include "gui/dialog.h"
#include "gui/manual_event.h"
#include "gui/progress_format.h"
#include "gui/progress_state.h"

constexpr int kProgressDialogKind = 97;
constexpr int kFinishMessage = 27000;

// Item ids of the progress window.
namespace NProgressItem {
constexpr int kGauge = 100;
constexpr int kCurrentItem = 102;
constexpr int kFiles = 111;
constexpr int kElapsed = 120;
constexpr int kTotalSize = 122;
constexpr int kProcessed = 124;
constexpr int kPause = 446;
constexpr int kCancel = 5101;  // wxID_CANCEL
}  // namespace NProgressItem

class CProgressDialog : public NWindows::NControl::CModalDialog {
 public:
  CProgressState State;
  UString Title = L"Tarvelle Wizard";
  // The dialog kind RunWithDialog builds.
  int WindowKind = kProgressDialogKind;

  // Runs the window modally (GUI thread), then waits for the worker to
  // end. When the window could not be built the worker is asked to stop
  // and a "Progress Error" box is shown after it has ended.
  int RunWithDialog(const UString &title, std::thread &worker, wxWindow *parent);
  // The worker's last act: hands the end over to the GUI thread, which
  // shows the results and closes the window; blocks until that is done.
  void WorkerFinished();
  // The toolkit can no longer be used (GUI thread): asks the worker to
  // stop, and a window not built yet counts as failed, so the worker's
  // waits for it end at once.
  void Abandon();
  // Waits until the window exists (or building it failed); true when it
  // exists and can parent another dialog.
  bool WaitForDialog();

  // True once ShowFinalResults has presented the outcome.
  bool ResultsShown = false;
  // True when the window could not be built.
  bool WindowFailed = false;

  bool Initialize() override;
  void AcceptPressed() override {}
  void CancelPressed() override { State.RequestStop(); }
  void HelpPressed() override {}
  bool ButtonPressed(int id, wxWindow *button) override;
  bool MessageReceived(int message, long, long) override;
  bool TimerTick(int timerId) override;

  void RefreshProgress(bool showAll);
  bool ShowFinalResults();

 private:
  void SetBarTotal(uint64_t total);
  void SetBarDone(uint64_t done);
  void ShowSizeValue(int item, uint64_t value, uint64_t &lastShown);
  void UpdateTitle();
  void UpdatePauseLabel();
  void TogglePause();

  NWindows::NControl::CProgressBar Gauge;
  CBarScale bar_;
  uint32_t TickAtLast = 0;
  uint64_t ElapsedMs = 0;
  uint64_t ShownSeconds = kProgressUnset;
  uint64_t ShownPercent = kProgressUnset;
  uint64_t ShownTotalSize = kProgressUnset;
  uint64_t ShownProcessed = kProgressUnset;
  UString ShownFiles;
  UString ShownPath;
  bool ShownIsFolder = false;
  int ShortenLimit = 82;
  UString PauseLabel;
  UString ContinueLabel;
  UString PausedWord;
  int TimerHandle = 0;
  bool Created = false;
  CManualEvent DialogCreated;
};
