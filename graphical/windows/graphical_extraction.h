// The graphical mode's extraction: the progress window, the password
// window, error boxes.
#pragma once

#include "app/extraction_run.h"

CExtractionReport RunGraphicalExtraction(const CExtractionJob &job, CCodecs *codecs);
