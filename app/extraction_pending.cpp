// Until the extraction front-end lands the run ends in the failure path.
#include "app/extraction_run.h"

bool LoadCodecs(CMyComPtr<CCodecs> &codecs) {
  codecs.Release();
  return true;
}

CExtractionReport RunExtraction(const CExtractionJob &, CCodecs *) {
  CExtractionReport report;
  report.Result = E_NOTIMPL;
  return report;
}
