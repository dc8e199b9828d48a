// The thirteen coding methods, registered in a fixed order from one
// static initialiser so that lookup order never depends on link order.
#include "engine/coders.h"
#include "engine/registration.h"

namespace NEngine {
namespace {

const CCodecRegistration kCodecs[] = {
    {CreateBcj2Decoder, nullptr, 0x0303011B, "BCJ2", 4, false, Bcj2MemoryUse},
    {CreateBcjDecoder, nullptr, 0x03030103, "BCJ", 1, true, FilterMemoryUse},
    {CreatePpcDecoder, CreatePpcEncoder, 0x03030205, "PPC", 1, true, FilterMemoryUse},
    {CreateIa64Decoder, CreateIa64Encoder, 0x03030401, "IA64", 1, true, FilterMemoryUse},
    {CreateArmDecoder, CreateArmEncoder, 0x03030501, "ARM", 1, true, FilterMemoryUse},
    {CreateArmtDecoder, CreateArmtEncoder, 0x03030701, "ARMT", 1, true, FilterMemoryUse},
    {CreateSparcDecoder, CreateSparcEncoder, 0x03030805, "SPARC", 1, true, FilterMemoryUse},
    {CreateCopyDecoder, CreateCopyDecoder, 0x00, "Copy", 1, false, NoMemoryUse},
    {CreateDeltaDecoder, nullptr, 0x03, "Delta", 1, true, FilterMemoryUse},
    {CreateLzma2Decoder, nullptr, 0x21, "LZMA2", 1, false, Lzma2MemoryUse},
    {CreateLzmaDecoder, nullptr, 0x030101, "LZMA", 1, false, LzmaMemoryUse},
    {CreatePpmdDecoder, nullptr, 0x030401, "PPMD", 1, false, PpmdMemoryUse},
    {CreateAesDecoder, nullptr, 0x06F10701, "7zAES", 1, true, AesMemoryUse},
};

struct CCodecTableRegistrar {
  CCodecTableRegistrar() {
    for (const CCodecRegistration &c : kCodecs)
      AddCodecRegistration(&c);
  }
} g_CodecTableRegistrar;

}  // namespace
}  // namespace NEngine
