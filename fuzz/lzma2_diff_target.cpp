// Fuzz target with an oracle: one LZMA2 stream decoded by our own decoder
// and by liblzma must give the same bytes and the same verdict.
// Layout of the bytes: a mode byte, a dictionary byte, then the data.
// Mode bit 0 clear: the data is the stream as it is (mostly damaged
// streams). Set: the data is compressed by liblzma first (preset from the
// mode's next bits), then up to three bytes of the stream are changed at
// places the data's first bytes choose, so that damage sits deep inside
// real chunks too.
// liblzma's reading is the reference: where it ends the stream cleanly,
// ours, told that size, gives the same bytes and succeeds; where it stops
// at damage, ours fails too, and every byte both gave agrees.
#include <lzma.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/lzma/lzma2_source.h"
#include "fuzz/odd_piece_source.h"

namespace {

constexpr size_t kMaxOutput = size_t(1) << 20;

// liblzma's reading of a raw LZMA2 stream: its bytes (at most kMaxOutput)
// and whether it ended the stream cleanly.
struct CReference {
  std::vector<uint8_t> Out;
  bool Clean = false;
  bool Capped = false;  // stopped at kMaxOutput: no verdict
};

CReference DecodeWithLiblzma(const std::vector<uint8_t> &stream, uint32_t dictSize) {
  CReference ref;
  lzma_options_lzma options{};
  options.dict_size = dictSize;
  const lzma_filter filters[] = {{LZMA_FILTER_LZMA2, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
  lzma_stream strm = LZMA_STREAM_INIT;
  if (lzma_raw_decoder(&strm, filters) != LZMA_OK)
    std::abort();
  ref.Out.resize(kMaxOutput + 1);
  strm.next_in = stream.data();
  strm.avail_in = stream.size();
  strm.next_out = ref.Out.data();
  strm.avail_out = ref.Out.size();
  lzma_ret ret = LZMA_OK;
  while (ret == LZMA_OK && strm.avail_out != 0) {
    const size_t before = strm.avail_out + strm.avail_in;
    ret = lzma_code(&strm, LZMA_FINISH);
    if (ret == LZMA_OK && strm.avail_out + strm.avail_in == before)
      break;  // no progress: the input ran out
  }
  ref.Out.resize(ref.Out.size() - strm.avail_out);
  ref.Clean = ret == LZMA_STREAM_END;
  ref.Capped = ref.Out.size() > kMaxOutput;
  lzma_end(&strm);
  return ref;
}

// Ours, told outSize: its bytes and whether it succeeded.
HRESULT DecodeWithOurs(const std::vector<uint8_t> &stream, uint64_t outSize, uint32_t dictSize,
                       std::vector<uint8_t> &out) {
  COddPieceSource in(stream.data(), stream.size());
  std::unique_ptr<NEngine::CByteSource> decoder;
  HRESULT res = NEngine::CreateLzma2Source(&in, outSize, dictSize, true, decoder);
  if (res != S_OK)
    return res;
  uint8_t buffer[1 << 14];
  for (;;) {
    size_t got = 0;
    res = decoder->Read(buffer, sizeof(buffer), &got);
    out.insert(out.end(), buffer, buffer + got);
    if (res != S_OK || got == 0 || out.size() > outSize)
      break;
  }
  if (res == S_OK && out.size() != outSize)
    res = S_FALSE;  // ended early without saying so
  return res;
}

std::vector<uint8_t> CompressWithLiblzma(const uint8_t *data, size_t size, uint32_t preset) {
  lzma_options_lzma options;
  if (lzma_lzma_preset(&options, preset))
    std::abort();
  options.dict_size = std::min<uint32_t>(options.dict_size, 1u << 20);
  const lzma_filter filters[] = {{LZMA_FILTER_LZMA2, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
  std::vector<uint8_t> out(size + size / 16 + 1024);
  size_t outPos = 0;
  if (lzma_raw_buffer_encode(filters, nullptr, data, size, out.data(), &outPos, out.size()) != LZMA_OK)
    std::abort();
  out.resize(outPos);
  return out;
}

[[noreturn]] void Disagree(const char *what) {
  std::fprintf(stderr, "lzma2 differential: %s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 2)
    return 0;
  const uint8_t mode = data[0];
  // From 4 KiB (liblzma's least) to 16 MiB, as a folder's property gives.
  const uint32_t dictSize = (2u | (data[1] & 1u)) << (11 + (data[1] >> 1) % 13);
  data += 2;
  size -= 2;
  std::vector<uint8_t> stream;
  if (mode & 1) {
    stream = CompressWithLiblzma(data, size, (mode >> 1) % 10);
    for (unsigned i = 0; i < ((mode >> 5) & 3u) && i * 3 + 2 < size && !stream.empty(); i++) {
      const size_t at = (data[i * 3] | size_t{data[i * 3 + 1]} << 8) % stream.size();
      stream[at] ^= data[i * 3 + 2] | 1u;
    }
  } else {
    stream.assign(data, data + size);
  }

  const CReference ref = DecodeWithLiblzma(stream, dictSize);
  if (ref.Capped)
    return 0;
  std::vector<uint8_t> ours;
  if (ref.Clean) {
    if (DecodeWithOurs(stream, ref.Out.size(), dictSize, ours) != S_OK)
      Disagree("liblzma ends the stream cleanly, ours fails");
    if (ours != ref.Out)
      Disagree("the bytes differ on a clean stream");
    return 0;
  }
  // Damaged: asked for one byte more than liblzma gave, ours fails too.
  const HRESULT res = DecodeWithOurs(stream, ref.Out.size() + 1, dictSize, ours);
  if (res == S_OK)
    Disagree("liblzma stops at damage, ours succeeds");
  const size_t common = std::min(ours.size(), ref.Out.size());
  if (!std::equal(ours.begin(), ours.begin() + static_cast<std::ptrdiff_t>(common), ref.Out.begin()))
    Disagree("the bytes before the damage differ");
  return 0;
}
