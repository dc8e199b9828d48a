// Methods whose decoders are not written yet answer "unsupported method".
// Each line goes away when its coder lands in its own unit.
#include "engine/coders.h"

namespace NEngine {
#define Z7_PENDING(name) \
  HRESULT name(const CDecoderArgs &, std::unique_ptr<CByteSource> &) { return kResultUnsupported; }
#undef Z7_PENDING
}  // namespace NEngine
