/*
 * Checks the arguments of a one-input filter and wraps a converter in a CBranchSource whose first
 * position is the start offset from the properties.
 */
#include "engine/coders/branch_source.h"

#include <new>

namespace NEngine {

HRESULT CheckFilterArgs(const CDecoderArgs &args, uint32_t *startOffset) {
  // Wrong wiring is E_INVALIDARG; properties that do not parse are kResultUnsupported.
  if (args.Inputs.size() != 1 || args.Inputs[0] == nullptr)
    return E_INVALIDARG;
  if (!ParseBranchStartOffset(args.Props, startOffset))
    return kResultUnsupported;
  return S_OK;
}

HRESULT CreateBranchSource(const CDecoderArgs &args, BranchConvertFn convert, bool encode,
                           std::unique_ptr<CByteSource> &out) {
  uint32_t startOffset = 0;
  RINOK(CheckFilterArgs(args, &startOffset));
  return MakeSource<CBranchSource>(out, args.Inputs[0], convert, startOffset, encode);
}

}  // namespace NEngine
