// LZMA2 on liblzma. Property: one byte giving the dictionary size
// (40 means 4 GiB - 1; otherwise (2 | bit 0) << (p / 2 + 11)).
#include "engine/coders.h"
#include "engine/lzma/liblzma_source.h"

namespace NEngine {
namespace {

// The liblzma options for the property; false for a bad property.
bool Lzma2Options(const std::vector<uint8_t> &props, uint64_t outSize, lzma_options_lzma &opt) {
  if (props.size() < 1 || props[0] > 40)
    return false;
  opt = lzma_options_lzma{};
  if (lzma_lzma_preset(&opt, 6))
    return false;
  opt.dict_size = EffectiveDictionary(Lzma2DictionarySize(props[0]), outSize);
  return true;
}

}  // namespace

uint64_t Lzma2DictionarySize(uint8_t prop) {
  if (prop >= 40)
    return 0xFFFFFFFFu;
  return static_cast<uint64_t>(2 | (prop & 1)) << (prop / 2 + 11);
}

uint64_t Lzma2MemoryUse(const std::vector<uint8_t> &props, uint64_t outSize) {
  lzma_options_lzma opt;
  if (!Lzma2Options(props, outSize, opt))
    return 0;
  const lzma_filter filters[] = {{LZMA_FILTER_LZMA2, &opt}, {LZMA_VLI_UNKNOWN, nullptr}};
  return LiblzmaMemoryUse(filters);
}

HRESULT CreateLzma2Decoder(const CDecoderArgs &args, std::unique_ptr<CByteSource> &out) {
  lzma_options_lzma opt;
  if (args.Inputs.size() != 1 || !args.Inputs[0] || !Lzma2Options(args.Props, args.OutSize, opt))
    return kResultUnsupported;
  const lzma_filter filters[] = {{LZMA_FILTER_LZMA2, &opt}, {LZMA_VLI_UNKNOWN, nullptr}};
  return CreateLiblzmaSource(args.Inputs[0], args.OutSize, filters, out);
}

}  // namespace NEngine
