// LZMA2 on liblzma. Property: one byte giving the dictionary size
// (40 means 4 GiB - 1; otherwise (2 | bit 0) << (p / 2 + 11)).
#include "engine/coders.h"
#include "engine/lzma/liblzma_source.h"
#include "engine/memory_limit.h"

namespace NEngine {

uint64_t Lzma2DictionarySize(uint8_t prop) {
  if (prop >= 40)
    return 0xFFFFFFFFu;
  return static_cast<uint64_t>(2 | (prop & 1)) << (prop / 2 + 11);
}

HRESULT CreateLzma2Decoder(const CDecoderArgs &args, std::unique_ptr<CByteSource> &out) {
  if (args.Inputs.size() != 1 || !args.Inputs[0] || args.Props.size() < 1 || args.Props[0] > 40)
    return kResultUnsupported;
  lzma_options_lzma opt = {};
  if (lzma_lzma_preset(&opt, 6))
    return kResultUnsupported;
  opt.dict_size = EffectiveDictionary(Lzma2DictionarySize(args.Props[0]), args.OutSize);
  if (!MemoryRequestFits(opt.dict_size))
    return E_OUTOFMEMORY;
  const lzma_filter filters[] = {{LZMA_FILTER_LZMA2, &opt}, {LZMA_VLI_UNKNOWN, nullptr}};
  return CreateLiblzmaSource(args.Inputs[0], args.OutSize, filters, out);
}

}  // namespace NEngine
