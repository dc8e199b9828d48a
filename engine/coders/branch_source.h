// A filter source running one stateless branch converter, and the factory
// helper shared by the PPC, IA64, ARM, ARMT and SPARC coders.
#pragma once

#include "engine/coders/filter_source.h"

namespace NEngine {

using BranchConvertFn = size_t (*)(uint8_t *buf, size_t size, uint32_t pos, bool encode);

class CBranchSource : public CFilterSource {
 public:
  CBranchSource(CByteSource *input, BranchConvertFn convert, uint32_t startPos, bool encode)
      : CFilterSource(input), convert_(convert), pos_(startPos), encode_(encode) {}

 protected:
  size_t Convert(uint8_t *buf, size_t size) override {
    const size_t n = convert_(buf, size, pos_, encode_);
    pos_ += static_cast<uint32_t>(n);
    return n;
  }

 private:
  BranchConvertFn convert_;
  uint32_t pos_;
  bool encode_;
};

// Checks the arguments of a one-input filter; *startOffset gets the
// optional start offset property.
HRESULT CheckFilterArgs(const CDecoderArgs &args, uint32_t *startOffset);

HRESULT CreateBranchSource(const CDecoderArgs &args, BranchConvertFn convert, bool encode,
                           std::unique_ptr<CByteSource> &out);

}  // namespace NEngine
