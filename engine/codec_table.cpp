// The thirteen coding methods, registered in a fixed order from one
// static initialiser so that lookup order never depends on link order.
#include "engine/coders.h"
#include "engine/public/format_ids.h"
#include "engine/registration.h"

namespace NEngine {
namespace {

// A null second factory registers the method without an encoder. Copy names one factory twice,
// since copying is its own inverse. The 4 in the BCJ2 row matches the four inputs that
// CreateBcj2Decoder insists on.
const CCodecRegistration kCodecs[] = {
    {CreateBcj2Decoder, nullptr, NMethodId::kBcj2, "BCJ2", 4, false, Bcj2MemoryUse},
    {CreateBcjDecoder, nullptr, NMethodId::kX86, "BCJ", 1, true, FilterMemoryUse},
    {CreatePpcDecoder, CreatePpcEncoder, NMethodId::kPpc, "PPC", 1, true, FilterMemoryUse},
    {CreateIa64Decoder, CreateIa64Encoder, NMethodId::kIa64, "IA64", 1, true, FilterMemoryUse},
    {CreateArmDecoder, CreateArmEncoder, NMethodId::kArm, "ARM", 1, true, FilterMemoryUse},
    {CreateArmtDecoder, CreateArmtEncoder, NMethodId::kArmt, "ARMT", 1, true, FilterMemoryUse},
    {CreateSparcDecoder, CreateSparcEncoder, NMethodId::kSparc, "SPARC", 1, true, FilterMemoryUse},
    {CreateCopyDecoder, CreateCopyDecoder, NMethodId::kCopy, "Copy", 1, false, NoMemoryUse},
    {CreateDeltaDecoder, nullptr, NMethodId::kDelta, "Delta", 1, true, FilterMemoryUse},
    {CreateLzma2Decoder, nullptr, NMethodId::kLzma2, "LZMA2", 1, false, Lzma2MemoryUse},
    {CreateLzmaDecoder, nullptr, NMethodId::kLzma, "LZMA", 1, false, LzmaMemoryUse},
    {CreatePpmdDecoder, nullptr, NMethodId::kPpmd, "PPMD", 1, false, PpmdMemoryUse},
    {CreateAesDecoder, nullptr, NMethodId::kAes, "7zAES", 1, true, AesMemoryUse},
};

// Hands out pointers to the rows, not copies, so kCodecs must stay in static storage. It is
// defined above the registrar because objects within one unit are initialised in order. Static
// initialisers of other units may run earlier and must not count on finding these codecs.
struct CCodecTableRegistrar {
  CCodecTableRegistrar() {
    for (const CCodecRegistration &c : kCodecs)
      AddCodecRegistration(&c);
  }
} g_CodecTableRegistrar;

}  // namespace
}  // namespace NEngine
