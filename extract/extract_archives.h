// The extraction driver: opens each archive, creates the output folder
// and lets the engine write every selected item through the archive
// extract callback, reporting each stage to the front end.
#pragma once

#include "common/strings.h"
#include "extract/extract_callback_ui.h"
#include "extract/extract_settings.h"

class CCodecs;
struct CSelectionNode;

// A missing archive path or one that is a folder fails with E_FAIL before
// any callback is called, errorMessage saying "there is no such archive"
// or "can't decompress folder"; an output folder that cannot be made
// gives its system error with "Can not create output directory: <folder>".
HRESULT ExtractArchives(CCodecs *codecs, const UStringVector &archivePaths,
                        const CSelectionNode &selection, const CExtractSettings &settings,
                        IOpenCallbackUI *openUi, IExtractCallbackUI *extractUi,
                        UString &errorMessage);
