// Accumulates the packed and unpacked byte counts the decoders report and
// forwards them to the front end.
#pragma once

#include "common/interfaces.h"

class CLocalProgress : public ICompressProgressInfo, public CMyUnknownImp {
 public:
  Z7_COM_UNKNOWN_IMP_1(ICompressProgressInfo)

  // Binds to the front end; the ratio face is used when it answers for it.
  // inSizeIsMain: progress forwarding reports the packed count.
  void Init(IProgress *progress, bool inSizeIsMain);
  // Adds the counts to the totals, then forwards the totals.
  HRESULT ReportRatio(const uint64_t *inSize, const uint64_t *outSize) override;

  uint64_t InSize = 0;   // packed bytes so far
  uint64_t OutSize = 0;  // unpacked bytes so far
  bool SendRatio = true;
  bool SendProgress = true;

 private:
  CMyComPtr<IProgress> progress_;
  CMyComPtr<ICompressProgressInfo> ratioProgress_;
  bool inSizeIsMain_ = false;
};
