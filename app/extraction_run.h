// The extraction step of a run: the codec registry, the selection of
// every item, the settings, and the silent or graphical front end.
#pragma once

#include "app/run_outcome.h"
#include "common/strings.h"
#include "common/unknown.h"
#include "extract/registry.h"

struct CExtractionJob {
  UString OwnPath;
  UString TempDir;  // ends with '/'
  bool Silent = false;
  UString Password;  // from the command line, possibly empty
};

// Creates and loads the registry; false when it fails to load.
bool LoadCodecs(CMyComPtr<CCodecs> &codecs);

// Extracts the archive in the stub's own file into the temporary directory.
CExtractionReport RunExtraction(const CExtractionJob &job, CCodecs *codecs);
