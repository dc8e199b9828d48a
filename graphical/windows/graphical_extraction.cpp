// The progress window on the toolkit's thread, the extraction on a
// worker, and the password window.
#include "graphical/windows/graphical_extraction.h"

#include <cstdlib>

#include "app/extraction_setup.h"
#include "app/temp_dir.h"
#include "common/stop_signal.h"
#include "gui/extract_callback_gui.h"
#include "gui/extract_thread.h"
#include "gui/work_outcome.h"

CExtractionReport RunGraphicalExtraction(const CExtractionJob &job, CCodecs *codecs) {
  CExtractionSetup setup(job.TempDir);
  if (setup.Result != S_OK)
    return FailedExtraction(setup.Result);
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
    report.Result = RunGuiExtraction(codecs, paths, setup.Selection(), setup.Settings,
                                     report.MessageShown, gui, nullptr);
    if (!gui->WrongPasswordTyped || StopRequested())
      break;
    EmptyTempDir(job.TempDir);
    gui->ForgetPassword();
    gui->AskAfterWrongPassword = true;
  }
  report.ErrorsCounted = gui->ArchiveErrors != 0 || gui->MessagesReported;
  report.Password = gui->Password;
  return report;
}

