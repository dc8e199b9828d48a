// The extraction driver: opens each archive, creates the output folder
// and lets the engine write every selected item through the archive
// extract callback, reporting each stage to the front end.
#pragma once

#include "common/strings.h"
#include "extract/extract_callback_ui.h"
#include "extract/extract_settings.h"

class CCodecs;
struct CSelectionNode;

// Raises the text exceptions "there is no such archive" and
// "can't decompress folder" (as const char *).
HRESULT ExtractArchives(CCodecs *codecs, const UStringVector &archivePaths,
                        const CSelectionNode &selection, const CExtractSettings &settings,
                        IOpenCallbackUI *openUi, IExtractCallbackUI *extractUi,
                        UString &errorMessage);
