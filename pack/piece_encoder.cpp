#include "pack/piece_encoder.h"

#include <lzma.h>

#include <string>

#include "pack/pack_error.h"

namespace {

uint64_t DictOfProp(unsigned p) { return static_cast<uint64_t>(2 | (p & 1)) << (p / 2 + 11); }

unsigned PropOfDict(uint64_t dict) {
  unsigned p = 0;
  while (p < 40 && DictOfProp(p) < dict)
    p++;
  return p;
}

lzma_options_lzma PresetOptions(const CPieceCoder &coder, uint64_t pieceSize) {
  lzma_options_lzma opt;
  if (lzma_lzma_preset(&opt, coder.Level))
    ThrowPackError("liblzma has no preset " + std::to_string(coder.Level));
  opt.dict_size = coder.DictSize;
  if (coder.Method == EMethod::kLzma) {
    // The size is known to the reader: no end marker.
    opt.ext_flags = 0;
    opt.ext_size_low = static_cast<uint32_t>(pieceSize);
    opt.ext_size_high = static_cast<uint32_t>(pieceSize >> 32);
  }
  return opt;
}

std::vector<uint8_t> RunEncoder(const lzma_filter *filters, const uint8_t *data, size_t size) {
  lzma_stream strm = LZMA_STREAM_INIT;
  lzma_ret ret = lzma_raw_encoder(&strm, filters);
  if (ret != LZMA_OK)
    ThrowPackError(ret == LZMA_MEM_ERROR ? "out of memory for the compressor"
                                         : "liblzma refused the compressor settings");
  std::vector<uint8_t> out(size / 2 + 4096);
  strm.next_in = data;
  strm.avail_in = size;
  strm.next_out = out.data();
  strm.avail_out = out.size();
  for (;;) {
    ret = lzma_code(&strm, LZMA_FINISH);
    if (ret == LZMA_STREAM_END)
      break;
    if (ret != LZMA_OK) {
      lzma_end(&strm);
      ThrowPackError(ret == LZMA_MEM_ERROR ? "out of memory while compressing"
                                           : "liblzma failed while compressing");
    }
    if (strm.avail_out == 0) {
      const size_t used = out.size();
      out.resize(used + used / 2 + 4096);
      strm.next_out = out.data() + used;
      strm.avail_out = out.size() - used;
    }
  }
  out.resize(out.size() - strm.avail_out);
  lzma_end(&strm);
  return out;
}

}  // namespace

CPieceCoder MakePieceCoder(EMethod method, uint32_t level, uint64_t maxPiece) {
  CPieceCoder c;
  c.Method = method;
  c.Level = level;
  if (method == EMethod::kCopy)
    return c;
  lzma_options_lzma opt;
  if (lzma_lzma_preset(&opt, level))
    ThrowPackError("no compression level " + std::to_string(level));
  uint64_t dict = opt.dict_size;
  if (maxPiece < dict)
    dict = maxPiece < LZMA_DICT_SIZE_MIN ? LZMA_DICT_SIZE_MIN : maxPiece;
  c.DictSize = static_cast<uint32_t>(DictOfProp(PropOfDict(dict)));
  return c;
}

std::vector<uint8_t> EncodePiece(const CPieceCoder &coder, const uint8_t *data, size_t size,
                                 bool lastOfFolder) {
  if (coder.Method == EMethod::kCopy)
    return std::vector<uint8_t>(data, data + size);
  lzma_options_lzma opt = PresetOptions(coder, size);
  const lzma_vli id = coder.Method == EMethod::kLzma2 ? LZMA_FILTER_LZMA2 : LZMA_FILTER_LZMA1EXT;
  const lzma_filter filters[] = {{id, &opt}, {LZMA_VLI_UNKNOWN, nullptr}};
  std::vector<uint8_t> out = RunEncoder(filters, data, size);
  if (coder.Method == EMethod::kLzma2 && !lastOfFolder) {
    if (out.empty() || out.back() != 0)
      ThrowPackError("liblzma ended an LZMA2 stream without its end byte");
    out.pop_back();
  }
  return out;
}

std::vector<uint8_t> CoderProps(const CPieceCoder &coder) {
  switch (coder.Method) {
    case EMethod::kLzma2:
      return {static_cast<uint8_t>(PropOfDict(coder.DictSize))};
    case EMethod::kLzma: {
      lzma_options_lzma opt;
      lzma_lzma_preset(&opt, coder.Level);
      const uint32_t d = coder.DictSize;
      return {static_cast<uint8_t>((opt.pb * 5 + opt.lp) * 9 + opt.lc), static_cast<uint8_t>(d),
              static_cast<uint8_t>(d >> 8), static_cast<uint8_t>(d >> 16), static_cast<uint8_t>(d >> 24)};
    }
    case EMethod::kCopy:
      return {};
  }
  return {};
}

uint64_t CoderMethodId(const CPieceCoder &coder) {
  switch (coder.Method) {
    case EMethod::kLzma2: return kLzma2MethodId;
    case EMethod::kLzma: return kLzmaMethodId;
    case EMethod::kCopy: return kCopyMethodId;
  }
  return kCopyMethodId;
}

std::vector<uint8_t> EncodeLzmaBuffer(const uint8_t *data, size_t size, CPieceCoder &coder) {
  coder = MakePieceCoder(EMethod::kLzma, 5, size);
  return EncodePiece(coder, data, size, true);
}
