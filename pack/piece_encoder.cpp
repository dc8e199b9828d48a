#include "pack/piece_encoder.h"

#include <lzma.h>

#include <string>

#include "engine/public/format_ids.h"
#include "engine/public/lzma2_dictionary.h"
#include "pack/incompressible_scan.h"
#include "pack/pack_error.h"

namespace {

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

// Frees a liblzma stream however the encoding ends.
struct CStreamGuard {
  lzma_stream Stream = LZMA_STREAM_INIT;
  ~CStreamGuard() { lzma_end(&Stream); }
};

// Encodes data as a whole stream and appends it to out. The stream may be
// used before: liblzma then keeps its buffers when the filters are alike.
void AppendEncoded(lzma_stream &strm, const lzma_filter *filters, const uint8_t *data, size_t size,
                   std::vector<uint8_t> &out) {
  lzma_ret ret = lzma_raw_encoder(&strm, filters);
  if (ret != LZMA_OK)
    ThrowPackError(ret == LZMA_MEM_ERROR ? "out of memory for the compressor"
                                         : "liblzma refused the compressor settings");
  size_t used = out.size();
  out.resize(used + size / 2 + 4096);
  strm.next_in = data;
  strm.avail_in = size;
  strm.next_out = out.data() + used;
  strm.avail_out = out.size() - used;
  for (;;) {
    ret = lzma_code(&strm, LZMA_FINISH);
    if (ret == LZMA_STREAM_END)
      break;
    if (ret != LZMA_OK)
      ThrowPackError(ret == LZMA_MEM_ERROR ? "out of memory while compressing"
                                           : "liblzma failed while compressing");
    if (strm.avail_out == 0) {
      used = out.size();
      out.resize(used + used / 2 + 4096);
      strm.next_out = out.data() + used;
      strm.avail_out = out.size() - used;
    }
  }
  out.resize(out.size() - strm.avail_out);
}

// LZMA2's uncompressed chunks: a control byte (1: the dictionary restarts
// here, 2: it goes on), the size less one (big-endian), the bytes.
void AppendStoredChunks(const uint8_t *data, size_t size, std::vector<uint8_t> &out) {
  constexpr size_t kChunk = size_t(1) << 16;
  for (size_t pos = 0; pos < size; pos += kChunk) {
    const size_t n = size - pos < kChunk ? size - pos : kChunk;
    out.push_back(out.empty() ? 0x01 : 0x02);
    out.push_back(static_cast<uint8_t>((n - 1) >> 8));
    out.push_back(static_cast<uint8_t>(n - 1));
    out.insert(out.end(), data + pos, data + pos + n);
  }
}

// An LZMA2 piece: compressed stretches each as a stream of their own
// without its end byte, joined by stored stretches; the folder's end byte
// after its last piece. Only the piece's first stretch restarts the
// dictionary: a later one is given the bytes before it (stored ones too,
// which a reader's dictionary holds as well) as its preset dictionary, so
// it still finds matches in them.
std::vector<uint8_t> EncodeLzma2Piece(const CPieceCoder &coder, const uint8_t *data, size_t size,
                                      bool lastOfFolder) {
  lzma_options_lzma opt = PresetOptions(coder, size);
  const lzma_filter filters[] = {{LZMA_FILTER_LZMA2, &opt}, {LZMA_VLI_UNKNOWN, nullptr}};
  CStreamGuard encoder;
  std::vector<uint8_t> out;
  out.reserve(size / 2 + 4096);
  for (const CByteRun &run : FindIncompressibleRuns(data, size)) {
    if (run.Store) {
      AppendStoredChunks(data + run.Offset, run.Size, out);
      continue;
    }
    const size_t history = run.Offset < opt.dict_size ? run.Offset : opt.dict_size;
    opt.preset_dict = history != 0 ? data + run.Offset - history : nullptr;
    opt.preset_dict_size = static_cast<uint32_t>(history);
    AppendEncoded(encoder.Stream, filters, data + run.Offset, run.Size, out);
    if (out.empty() || out.back() != 0)
      ThrowPackError("liblzma ended an LZMA2 stream without its end byte");
    out.pop_back();
  }
  if (lastOfFolder)
    out.push_back(0x00);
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
  // A size a coder property can say exactly.
  c.DictSize = static_cast<uint32_t>(NEngine::Lzma2DictionarySize(NEngine::Lzma2DictionaryProp(dict)));
  return c;
}

std::vector<uint8_t> EncodePiece(const CPieceCoder &coder, const uint8_t *data, size_t size,
                                 bool lastOfFolder) {
  switch (coder.Method) {
    case EMethod::kCopy:
      return std::vector<uint8_t>(data, data + size);
    case EMethod::kLzma2:
      return EncodeLzma2Piece(coder, data, size, lastOfFolder);
    case EMethod::kLzma:
      break;
  }
  lzma_options_lzma opt = PresetOptions(coder, size);
  const lzma_filter filters[] = {{LZMA_FILTER_LZMA1EXT, &opt}, {LZMA_VLI_UNKNOWN, nullptr}};
  CStreamGuard encoder;
  std::vector<uint8_t> out;
  AppendEncoded(encoder.Stream, filters, data, size, out);
  return out;
}

std::vector<uint8_t> CoderProps(const CPieceCoder &coder) {
  switch (coder.Method) {
    case EMethod::kLzma2:
      return {NEngine::Lzma2DictionaryProp(coder.DictSize)};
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
    case EMethod::kLzma2: return NEngine::NMethodId::kLzma2;
    case EMethod::kLzma: return NEngine::NMethodId::kLzma;
    case EMethod::kCopy: return NEngine::NMethodId::kCopy;
  }
  return NEngine::NMethodId::kCopy;
}

std::vector<uint8_t> EncodeLzmaBuffer(const uint8_t *data, size_t size, CPieceCoder &coder) {
  coder = MakePieceCoder(EMethod::kLzma, 5, size);
  return EncodePiece(coder, data, size, true);
}
