/*
 * Runs decoders over in-memory input, makes reference streams with liblzma and builds payloads
 * that look like machine code. RunFilter puts a coder on top of a memory source and hands it to
 * Drain, which reads until a failure, a read of no bytes or the size limit. The liblzma encoders
 * set up an lzma_stream and pass it to RunLzma, which also ends it, so a stream must be
 * initialized again before its next use.
 */
#include "tests/engine/coders_test_util.h"

#include <gtest/gtest.h>
#include <lzma.h>

#include <algorithm>
#include <cstring>

#include "tests/support/test_support.h"

namespace coderstest {

CDrainResult Drain(NEngine::CByteSource &source, const std::vector<size_t> &chunks, size_t limit) {
  CDrainResult r;
  // One buffer of the largest read size serves every read. The list must not be empty, and a size
  // of 0 in it would look like the end of the data.
  std::vector<uint8_t> buf(*std::max_element(chunks.begin(), chunks.end()));
  for (size_t i = 0;; i++) {
    size_t got = 0;
    r.result = source.Read(buf.data(), chunks[i % chunks.size()], &got);
    // A failure and a clean end both return what was gathered so far, so callers must check result
    // before they trust data.
    if (r.result != S_OK || got == 0)
      return r;
    r.data.append(reinterpret_cast<const char *>(buf.data()), got);
    if (r.data.size() > limit) {
      r.result = E_FAIL;
      return r;
    }
  }
}

CDrainResult RunFilter(NEngine::DecoderFactory factory, const std::string &input,
                       const std::vector<uint8_t> &props, const std::vector<size_t> &reads) {
  // The coder is given a pointer to src, so src is declared first and outlives it.
  CMemorySource src(input, kAwkwardPieces);
  NEngine::CDecoderArgs args;
  args.Props = props;
  args.Inputs = {&src};
  args.OutSize = input.size();
  std::unique_ptr<NEngine::CByteSource> coder;
  CDrainResult r;
  r.result = factory(args, coder);
  if (r.result != S_OK)
    return r;
  // One byte of slack: an output one byte too long still comes back whole for the caller to
  // compare, and anything longer becomes E_FAIL.
  return Drain(*coder, reads, input.size() + 1);
}

namespace {
std::string RunLzma(lzma_stream &strm, const std::string &input) {
  std::string out;
  std::vector<uint8_t> buf(1 << 16);
  strm.next_in = reinterpret_cast<const uint8_t *>(input.data());
  strm.avail_in = input.size();
  for (;;) {
    strm.next_out = buf.data();
    strm.avail_out = buf.size();
    const lzma_ret ret = lzma_code(&strm, LZMA_FINISH);
    // Appended before ret is looked at, since the call that reports the end can also have produced
    // the last bytes.
    out.append(reinterpret_cast<const char *>(buf.data()), buf.size() - strm.avail_out);
    if (ret == LZMA_STREAM_END)
      break;
    if (ret != LZMA_OK) {
      ADD_FAILURE() << "liblzma failed: " << ret;
      break;
    }
  }
  lzma_end(&strm);
  return out;
}
}  // namespace

std::string LzmaFilterEncode(const CLzmaFilter &filter, const std::string &plain) {
  lzma_options_lzma lz;
  lzma_lzma_preset(&lz, 0);
  lzma_options_bcj bcj{};
  bcj.start_offset = filter.startOffset;
  lzma_options_delta delta{};
  delta.type = LZMA_DELTA_TYPE_BYTE;
  delta.dist = filter.distance;
  // Any id other than Delta gets the branch converter options, of which only the start offset is
  // set.
  void *options = filter.id == LZMA_FILTER_DELTA ? static_cast<void *>(&delta) : &bcj;
  lzma_filter enc[] = {{filter.id, options}, {LZMA_FILTER_LZMA2, &lz}, {LZMA_VLI_UNKNOWN, nullptr}};
  lzma_stream strm = LZMA_STREAM_INIT;
  EXPECT_EQ(lzma_raw_encoder(&strm, enc), LZMA_OK);
  const std::string packed = RunLzma(strm, plain);
  lzma_filter dec[] = {{LZMA_FILTER_LZMA2, &lz}, {LZMA_VLI_UNKNOWN, nullptr}};
  // RunLzma has ended the encoder's stream, so the decoder starts from a fresh one.
  strm = LZMA_STREAM_INIT;
  EXPECT_EQ(lzma_raw_decoder(&strm, dec), LZMA_OK);
  return RunLzma(strm, packed);
}

std::string LzmaRawLzma1(const std::string &data, std::vector<uint8_t> *props) {
  lzma_options_lzma lz;
  lzma_lzma_preset(&lz, 1);
  lzma_filter enc[] = {{LZMA_FILTER_LZMA1, &lz}, {LZMA_VLI_UNKNOWN, nullptr}};
  uint32_t propSize = 0;
  EXPECT_EQ(lzma_properties_size(&propSize, &enc[0]), LZMA_OK);
  props->assign(propSize, 0);
  EXPECT_EQ(lzma_properties_encode(&enc[0], props->data()), LZMA_OK);
  lzma_stream strm = LZMA_STREAM_INIT;
  EXPECT_EQ(lzma_raw_encoder(&strm, enc), LZMA_OK);
  return RunLzma(strm, data);
}

namespace {
class CRandom {
 public:
  // Seed 0 starts the state at 12345. A state of 0 would stay 0 through all the shifts and xors.
  explicit CRandom(uint32_t seed) : x_(seed * 2654435761u + 12345) {}
  uint32_t Next() {
    x_ ^= x_ << 13;
    x_ ^= x_ >> 17;
    x_ ^= x_ << 5;
    return x_;
  }
  uint8_t Byte() { return static_cast<uint8_t>(Next() >> 24); }

 private:
  uint32_t x_;
};

// Writes value lowest bit first, with bit 0 the lowest bit of byte 0. For bit 42, width 4 and
// value 5, it sets bits 2 and 4 of byte 5 and clears bits 3 and 5.
void SetBits(uint8_t *bundle, unsigned bit, unsigned width, uint64_t value) {
  for (unsigned k = 0; k < width; k++, bit++) {
    const uint8_t m = static_cast<uint8_t>(1u << (bit & 7));
    if ((value >> k) & 1)
      bundle[bit >> 3] |= m;
    else
      bundle[bit >> 3] &= static_cast<uint8_t>(~m);
  }
}
}  // namespace

std::string InstructionLike(EArch arch, size_t size, uint32_t seed) {
  CRandom rnd(seed);
  std::string s = sfxtest::RandomBytes(size, seed);
  uint8_t *p = reinterpret_cast<uint8_t *>(&s[0]);
  // Templates that have at least one branch slot.
  static const uint8_t kIa64Templates[] = {0x10, 0x11, 0x12, 0x13, 0x16, 0x17, 0x18, 0x19, 0x1C, 0x1D};
  const size_t unit = arch == EArch::kIa64 ? 16 : arch == EArch::kArmt ? 2 : arch == EArch::kX86 ? 1 : 4;
  // Stopping 16 bytes before the end keeps every pattern inside the string, whatever the
  // architecture; a shorter tail stays random.
  for (size_t i = 0; i + 16 <= size; i += unit) {
    if (rnd.Next() % 4 != 0)
      continue;
    uint8_t *q = p + i;
    switch (arch) {
      case EArch::kPpc:
        q[0] = static_cast<uint8_t>(0x48 | (q[0] & 3));
        q[3] = static_cast<uint8_t>((q[3] & 0xFC) | 1);
        break;
      case EArch::kArm:
        q[3] = 0xEB;
        break;
      case EArch::kArmt:
        // A Thumb BL is two little-endian halfwords, so the opcode bits sit in bytes 1 and 3. The
        // step is 2, so a hit on the next unit can overwrite half of this pair.
        q[1] = static_cast<uint8_t>(0xF0 | (q[1] & 7));
        q[3] = static_cast<uint8_t>(0xF8 | (q[3] & 7));
        break;
      case EArch::kSparc:
        // Both forms are calls whose top displacement bits are all equal, clear in one and set in
        // the other, as in a sign-extended short distance.
        if (rnd.Next() & 1) {
          q[0] = 0x40;
          q[1] &= 0x3F;
        } else {
          q[0] = 0x7F;
          q[1] |= 0xC0;
        }
        break;
      case EArch::kIa64:
        q[0] = static_cast<uint8_t>((q[0] & 0xE0) | kIa64Templates[rnd.Next() % 10]);
        for (unsigned slot = 0; slot < 3; slot++) {
          if (rnd.Next() & 1) {
            // A 5-bit template comes before three 41-bit slots, so the slots start at bits 5, 46
            // and 87. The opcode is at bit 37 of a slot and the branch type at bit 9.
            const unsigned base = 5 + 41 * slot;
            SetBits(q, base + 37, 4, 5);
            SetBits(q, base + 9, 3, 0);
          }
        }
        break;
      case EArch::kX86:
        q[0] = static_cast<uint8_t>(0xE8 | (q[0] & 1));
        // The top byte of the 32-bit displacement must be 0x00 or 0xFF for the x86 converter to
        // take the call or jump; the old low bit picks which.
        q[4] = (q[4] & 1) ? 0xFF : 0x00;
        break;
    }
  }
  return s;
}

std::string RealX86Code(size_t maxSize) {
  std::string image;
  for (const char *path : {"/proc/self/exe", "/usr/bin/bsdtar", "/usr/bin/cmake"}) {
    if (image.size() >= maxSize)
      break;
    image += sfxtest::ReadFile(path);
  }
  if (image.size() > maxSize)
    image.resize(maxSize);
  return image;
}

}  // namespace coderstest
