/*
 * Adds each reported count to running totals and forwards the totals, first as a ratio, then as
 * one progress figure; an error from the ratio report returns before progress is sent.
 */
#include "extract/local_progress.h"

void CLocalProgress::Init(IProgress *progress, bool inSizeIsMain) {
  progress_ = progress;
  // Released first, so a second Init cannot keep the ratio interface of the previous front end.
  ratioProgress_.Release();
  if (progress_)
    progress_.QueryInterface(ratioProgress_);
  inSizeIsMain_ = inSizeIsMain;
}

HRESULT CLocalProgress::ReportRatio(const uint64_t *inSize, const uint64_t *outSize) {
  if (inSize)
    InSize += *inSize;
  if (outSize)
    OutSize += *outSize;
  if (SendRatio && ratioProgress_)
    RINOK(ratioProgress_->ReportRatio(&InSize, &OutSize));
  if (SendProgress && progress_)
    return progress_->SetCompleted(inSizeIsMain_ ? &InSize : &OutSize);
  return S_OK;
}
