// The extraction step of a run: the codec registry, the selection of
// every item, the settings, and the front end of each mode.
#pragma once

#include "app/run_outcome.h"
#include "common/strings.h"
#include "common/unknown.h"
#include "extract/registry.h"

struct CExtractionJob {
  UString OwnPath;
  UString TempDir;  // ends with '/'
  UString Password;  // from the command line, possibly empty
};

// Creates and loads the registry; false when it fails to load.
bool LoadCodecs(CMyComPtr<CCodecs> &codecs);

// Each extracts the archive in the stub's own file into the temporary
// directory.
// Silent: reports go to the null device, no password is asked.
CExtractionReport RunSilentExtraction(const CExtractionJob &job, CCodecs *codecs);
// Terminal: a progress line on standard output, the password asked on the
// terminal without echo, and the errors collected and printed as one
// message on standard error at the end (then MessageShown is set).
CExtractionReport RunTerminalExtraction(const CExtractionJob &job, CCodecs *codecs);
