// Methods whose decoders are not written yet answer "unsupported method".
// Each line goes away when its coder lands in its own unit.
#include "engine/coders.h"

namespace NEngine {
#define Z7_PENDING(name) \
  HRESULT name(const CDecoderArgs &, std::unique_ptr<CByteSource> &) { return kResultUnsupported; }
Z7_PENDING(CreateCopyDecoder)
Z7_PENDING(CreateLzmaDecoder)
Z7_PENDING(CreateLzma2Decoder)
Z7_PENDING(CreatePpmdDecoder)
Z7_PENDING(CreateBcj2Decoder)
Z7_PENDING(CreateDeltaDecoder)
Z7_PENDING(CreateBcjDecoder)
Z7_PENDING(CreatePpcDecoder)
Z7_PENDING(CreatePpcEncoder)
Z7_PENDING(CreateIa64Decoder)
Z7_PENDING(CreateIa64Encoder)
Z7_PENDING(CreateArmDecoder)
Z7_PENDING(CreateArmEncoder)
Z7_PENDING(CreateArmtDecoder)
Z7_PENDING(CreateArmtEncoder)
Z7_PENDING(CreateSparcDecoder)
Z7_PENDING(CreateSparcEncoder)
#undef Z7_PENDING
}  // namespace NEngine
