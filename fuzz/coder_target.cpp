// Fuzz target: one decoder with properties and input from the fuzzer.
// Layout of the bytes: the coder's index in the codec table (modulo the
// table size), the properties' length and the properties, then for every
// input stream but the last a 16-bit little-endian length and that many
// bytes; the last input takes the rest. The output size is capped so a
// run stays short, and no decoder may give more than it; AES gets a fixed
// password.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/coder.h"
#include "engine/registration.h"
#include "fuzz/odd_piece_source.h"

namespace {

constexpr uint64_t kMaxOutput = 1 << 20;

// Takes n bytes off the front; false when fewer remain.
bool Take(const uint8_t *&data, size_t &size, size_t n, const uint8_t *&taken) {
  if (size < n)
    return false;
  taken = data;
  data += n;
  size -= n;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const uint8_t *p = nullptr;
  if (CodecRegistrationCount() == 0 || !Take(data, size, 2, p))
    return 0;
  const CCodecRegistration *codec = CodecRegistrationAt(p[0] % CodecRegistrationCount());
  const size_t propsSize = p[1] % 32;
  NEngine::CDecoderArgs args;
  if (!Take(data, size, propsSize, p))
    return 0;
  args.Props.assign(p, p + propsSize);

  const size_t inputBytes = size;
  std::vector<std::unique_ptr<COddPieceSource>> inputs;
  for (uint32_t i = 0; i + 1 < codec->NumStreams; i++) {
    if (!Take(data, size, 2, p))
      return 0;
    const size_t length = std::min<size_t>(p[0] | (p[1] << 8), size);
    Take(data, size, length, p);
    inputs.emplace_back(new COddPieceSource(p, length));
  }
  inputs.emplace_back(new COddPieceSource(data, size));
  for (const auto &input : inputs)
    args.Inputs.push_back(input.get());
  // Filters and copy are told the input's own size; stream coders a size
  // from the input's scale, so both ending early and running over happen.
  args.OutSize = codec->IsFilter || codec->Id == 0 ? inputBytes
                                                   : std::min<uint64_t>(kMaxOutput, inputBytes * 8 + 1);
  const std::vector<uint8_t> password = {'f', 0, 'u', 0, 'z', 0, 'z', 0};
  args.Password = &password;

  std::unique_ptr<NEngine::CByteSource> decoder;
  if (codec->CreateDecoder(args, decoder) != S_OK)
    return 0;
  std::vector<uint8_t> buffer(1 << 14);
  // A decoder never gives more than the size it was told: a folder's
  // later stream or the next file would get its bytes.
  for (uint64_t total = 0;;) {
    size_t got = 0;
    if (decoder->Read(buffer.data(), buffer.size(), &got) != S_OK || got == 0)
      break;
    total += got;
    if (total > args.OutSize) {
      std::fprintf(stderr, "coder %s gave %llu bytes of %llu\n", codec->Name,
                   static_cast<unsigned long long>(total), static_cast<unsigned long long>(args.OutSize));
      std::abort();
    }
  }
  return 0;
}
