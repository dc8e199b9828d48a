/*
 * Runs one extraction on a worker while the progress dialog runs for the calling GUI thread. The
 * output folder is made a full path first, then the callback is tied to the worker's progress
 * dialog, and StartWithDialog starts the run. The worker holds pointers to the caller's arguments,
 * so these must last until that call returns.
 */
#include "gui/extract_thread.h"

#include "extract/extract_archives.h"
#include "extract/extract_settings.h"
#include "extract/file_system.h"
#include "gui/extract_callback_gui.h"
#include "gui/message_box.h"

// Defined here, where the callback's type is complete for its release.
CThreadExtracting::~CThreadExtracting() = default;

void CThreadExtracting::SetCallback(CExtractCallbackImp *callback) { callback_ = callback; }

// One object serves the driver both as the open callback and as the extract callback.
HRESULT CThreadExtracting::RunWork() {
  CExtractCallbackImp *callback = callback_;
  IOpenCallbackUI *openUi = callback ? static_cast<IOpenCallbackUI *>(callback) : nullptr;
  return ExtractArchives(Codecs, *ArchivePaths, *Selection, *Settings, openUi, callback,
                         FinalError);
}

HRESULT RunGuiExtraction(CCodecs *codecs, const UStringVector &archivePaths,
                         const CSelectionNode &selection, CExtractSettings &settings,
                         bool &messageShown, CExtractCallbackImp *callback, wxWindow *parent) {
  messageShown = false;
  CThreadExtracting worker;
  worker.Codecs = codecs;

  if (!settings.TestMode) {
    UString dir = settings.OutputDir;
    if (dir.empty())
      NWindows::NFile::CurrentDirPath(dir);
    UString full;
    if (dir.empty() || !NWindows::NFile::FullPathOf(dir, full)) {
      ShowStubError(L"Incorrect output directory path");
      messageShown = true;
      return E_FAIL;
    }
    // For example, /tmp/out becomes /tmp/out/, while the root / stays as it is.
    if (full.empty() || full.back() != L'/')
      full += L'/';
    // Must be stored before the start, because the worker reads these same settings through a
    // pointer.
    settings.OutputDir = full;
  }

  const UString title = L"Tarvelle Wizard";
  if (callback) {
    callback->Progress = &worker.Progress;
    worker.SetCallback(callback);
    // Done before the worker starts, since its reports then change the same counters and flags.
    callback->ResetForRun();
  }
  worker.ArchivePaths = &archivePaths;
  worker.Selection = &selection;
  worker.Settings = &settings;

  const int startError = worker.StartWithDialog(title, parent);
  if (callback)
    callback->Progress = nullptr;  // the dialog goes away with the worker
  if (startError != 0)
    return startError;
  messageShown = worker.FinishedNormally && worker.Progress.ResultsShown;
  if (worker.Progress.WindowFailed) {
    // The "Progress Error" box has told the user; the run has failed.
    messageShown = true;
    return E_FAIL;
  }
  return worker.Result;
}
