// Graphical extraction: a worker thread runs the extraction driver with
// the graphical callback while the GUI thread runs the progress dialog.
#pragma once

#include "common/strings.h"
#include "common/types.h"
#include "common/unknown.h"
#include "gui/progress_thread.h"

class CCodecs;
class CExtractCallbackImp;
struct CExtractSettings;
struct CSelectionNode;
class wxWindow;

// The worker of one graphical run; every argument is borrowed.
class CThreadExtracting : public CProgressThreadVirt {
 public:
  ~CThreadExtracting() override;

  CCodecs *Codecs = nullptr;
  const UStringVector *ArchivePaths = nullptr;
  const CSelectionNode *Selection = nullptr;
  const CExtractSettings *Settings = nullptr;

  // The callback the worker reports to; the worker holds a reference.
  void SetCallback(CExtractCallbackImp *callback);

 protected:
  HRESULT RunWork() override;

 private:
  CMyComPtr<CExtractCallbackImp> callback_;
};

// Runs one extraction with the progress dialog (GUI thread). Replaces
// settings.OutputDir by its full form ending in '/' (unless TestMode).
// Returns the worker's result, E_FAIL when the output folder is unusable,
// or the thread library's error number when the worker cannot start.
// messageShown is set when the user has already been shown the outcome.
HRESULT RunGuiExtraction(CCodecs *codecs, const UStringVector &archivePaths,
                         const CSelectionNode &selection, CExtractSettings &settings,
                         bool &messageShown, CExtractCallbackImp *callback, wxWindow *parent);
