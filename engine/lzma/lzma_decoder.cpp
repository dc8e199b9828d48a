// LZMA (raw LZMA1 with a known unpacked size; an end marker right at that
// size is accepted) on liblzma. Properties: one lc/lp/pb byte and a
// 32-bit little-endian dictionary size.
#include "engine/byte_order.h"
#include "engine/coders.h"
#include "engine/lzma/liblzma_source.h"
#include "engine/memory_limit.h"

namespace NEngine {

HRESULT CreateLzmaDecoder(const CDecoderArgs &args, std::unique_ptr<CByteSource> &out) {
  if (args.Inputs.size() != 1 || !args.Inputs[0] || args.Props.size() < 5)
    return kResultUnsupported;
  const unsigned d = args.Props[0];
  if (d >= 9 * 5 * 5)
    return kResultUnsupported;
  const uint32_t dict = GetUi32(&args.Props[1]);
  lzma_options_lzma opt = {};
  opt.lc = d % 9;
  opt.lp = (d / 9) % 5;
  opt.pb = d / 45;
  opt.dict_size = EffectiveDictionary(dict, args.OutSize);
  if (!MemoryRequestFits(opt.dict_size))
    return E_OUTOFMEMORY;
  opt.ext_flags = LZMA_LZMA1EXT_ALLOW_EOPM;
  opt.ext_size_low = static_cast<uint32_t>(args.OutSize);
  opt.ext_size_high = static_cast<uint32_t>(args.OutSize >> 32);
  const lzma_filter filters[] = {{LZMA_FILTER_LZMA1EXT, &opt}, {LZMA_VLI_UNKNOWN, nullptr}};
  return CreateLiblzmaSource(args.Inputs[0], args.OutSize, filters, out);
}

}  // namespace NEngine
