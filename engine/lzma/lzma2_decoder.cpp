// LZMA2, decoded by our own LZMA decoder. Property: one byte giving the
// dictionary size (40 means 4 GiB - 1; otherwise (2 | bit 0) << (p / 2 + 11)).
#include "engine/coders.h"
#include "engine/lzma/liblzma_source.h"
#include "engine/lzma/lzma2_format.h"
#include "engine/lzma/lzma2_source.h"

namespace NEngine {
namespace {

// The dictionary for the property and output size; false for a bad
// property.
bool Lzma2Dictionary(const std::vector<uint8_t> &props, uint64_t outSize, uint32_t &dict) {
  if (props.size() < 1 || props[0] > 40)
    return false;
  dict = EffectiveDictionary(Lzma2DictionarySize(props[0]), outSize);
  return true;
}

}  // namespace

uint64_t Lzma2MemoryUse(const std::vector<uint8_t> &props, uint64_t outSize) {
  uint32_t dict;
  return Lzma2Dictionary(props, outSize, dict) ? Lzma2SourceMemoryUse(dict) : 0;
}

HRESULT CreateLzma2Decoder(const CDecoderArgs &args, std::unique_ptr<CByteSource> &out) {
  uint32_t dict;
  if (args.Inputs.size() != 1 || !args.Inputs[0] || !Lzma2Dictionary(args.Props, args.OutSize, dict))
    return kResultUnsupported;
  return CreateLzma2Source(args.Inputs[0], args.OutSize, dict, false, out);
}

}  // namespace NEngine
