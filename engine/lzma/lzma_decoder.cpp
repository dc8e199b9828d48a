// LZMA (raw LZMA1 with a known unpacked size; an end marker right at that
// size is accepted) on liblzma. Properties: one lc/lp/pb byte and a
// 32-bit little-endian dictionary size.
#include "engine/byte_order.h"
#include "engine/coders.h"
#include "engine/lzma/liblzma_source.h"
#include "engine/lzma/lzma2_format.h"

namespace NEngine {
namespace {

// The liblzma options for the properties; false for bad properties.
bool LzmaOptions(const std::vector<uint8_t> &props, uint64_t outSize, lzma_options_lzma &opt) {
  if (props.size() < 5)
    return false;
  CLzmaProperties p;
  if (!SplitLzmaProperties(props[0], p))
    return false;
  opt = lzma_options_lzma{};
  opt.lc = p.Lc;
  opt.lp = p.Lp;
  opt.pb = p.Pb;
  opt.dict_size = EffectiveDictionary(GetUi32(&props[1]), outSize);
  opt.ext_flags = LZMA_LZMA1EXT_ALLOW_EOPM;
  opt.ext_size_low = static_cast<uint32_t>(outSize);
  opt.ext_size_high = static_cast<uint32_t>(outSize >> 32);
  return true;
}

}  // namespace

uint64_t LzmaMemoryUse(const std::vector<uint8_t> &props, uint64_t outSize) {
  lzma_options_lzma opt;
  if (!LzmaOptions(props, outSize, opt))
    return 0;
  const lzma_filter filters[] = {{LZMA_FILTER_LZMA1EXT, &opt}, {LZMA_VLI_UNKNOWN, nullptr}};
  return LiblzmaMemoryUse(filters);
}

HRESULT CreateLzmaDecoder(const CDecoderArgs &args, std::unique_ptr<CByteSource> &out) {
  lzma_options_lzma opt;
  if (args.Inputs.size() != 1 || !args.Inputs[0] || !LzmaOptions(args.Props, args.OutSize, opt))
    return kResultUnsupported;
  const lzma_filter filters[] = {{LZMA_FILTER_LZMA1EXT, &opt}, {LZMA_VLI_UNKNOWN, nullptr}};
  return CreateLiblzmaSource(args.Inputs[0], args.OutSize, filters, out);
}

}  // namespace NEngine
