// Incompressible stretches of a piece: which bytes the scan stores, and
// the LZMA2 pieces built from them, decoded by liblzma (an independent
// reader) and walked chunk by chunk.
#include <gtest/gtest.h>
#include <lzma.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "pack/incompressible_scan.h"
#include "pack/piece_encoder.h"
#include "tests/support/test_support.h"

namespace {

using sfxtest::RandomBytes;
using sfxtest::TextBytes;

constexpr size_t K = 1024;

// Every byte uniformly likely, yet each close to the one before: flat
// byte counts, no long repeats, and still well compressible.
std::string RandomWalk(size_t size) {
  std::string out(size, '\0');
  uint32_t x = 12345;
  uint8_t v = 0;
  for (char &c : out) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    v = static_cast<uint8_t>(v + (x >> 24) % 63 - 31);
    c = static_cast<char>(v);
  }
  return out;
}

// Six random bits in every byte: the byte counts give it away.
std::string SixBitSymbols(size_t size) {
  std::string out = RandomBytes(size, 21);
  for (char &c : out)
    c = static_cast<char>('0' + (static_cast<unsigned char>(c) & 63));
  return out;
}

double Entropy(const std::string &s) {
  double counts[256] = {};
  for (const char c : s)
    counts[static_cast<unsigned char>(c)]++;
  double h = 0;
  for (const double n : counts)
    if (n != 0)
      h -= n / s.size() * std::log2(n / s.size());
  return h;
}

struct ScanCase {
  const char *Name;
  std::string Data;
  std::vector<std::pair<size_t, bool>> Runs;  // size, stored
};

std::vector<ScanCase> ScanCases() {
  const std::string random512 = RandomBytes(512 * K, 2);
  return {
      {"Random", RandomBytes(1024 * K, 1), {{1024 * K, true}}},
      {"RandomWithShortTail", RandomBytes(300000, 3), {{300000, true}}},
      {"Text", TextBytes(1024 * K, 1), {{1024 * K, false}}},
      {"SixBitSymbols", SixBitSymbols(1024 * K), {{1024 * K, false}}},
      {"RandomBetweenText",
       TextBytes(256 * K, 2) + RandomBytes(512 * K, 4) + TextBytes(256 * K, 3),
       {{256 * K, false}, {512 * K, true}, {256 * K, false}}},
      // Too short to be worth the restart that follows it.
      {"ShortRandomStretch",
       TextBytes(512 * K, 4) + RandomBytes(128 * K, 5) + TextBytes(512 * K, 5),
       {{1152 * K, false}}},
      // The copy repeats what came before: LZMA finds it as matches.
      {"RepeatedRandom", random512 + random512, {{512 * K, true}, {512 * K, false}}},
      // Flat byte counts, yet LZMA shrinks it: the trial sees that.
      {"RandomWalk", RandomWalk(1024 * K), {{1024 * K, false}}},
      {"Empty", "", {}},
      {"TooShortToJudge", RandomBytes(100, 6), {{100, false}}},
  };
}

void PrintTo(const ScanCase &c, std::ostream *os) { *os << c.Name; }

class IncompressibleScan : public ::testing::TestWithParam<ScanCase> {};

TEST_P(IncompressibleScan, FindsTheStretchesLzmaCannotShrink) {
  const ScanCase &c = GetParam();
  if (std::string(c.Name) == "RandomWalk") {
    ASSERT_GT(Entropy(c.Data), 7.97) << "the case must pass the byte-count check to reach the trial";
  }
  const auto *data = reinterpret_cast<const uint8_t *>(c.Data.data());
  const std::vector<CByteRun> runs = FindIncompressibleRuns(data, c.Data.size());
  std::vector<std::pair<size_t, bool>> got;
  size_t offset = 0;
  for (const CByteRun &r : runs) {
    EXPECT_EQ(r.Offset, offset) << "runs must cover the data in order";
    offset += r.Size;
    got.push_back({r.Size, r.Store});
  }
  EXPECT_EQ(got, c.Runs);
}

INSTANTIATE_TEST_SUITE_P(Data, IncompressibleScan, ::testing::ValuesIn(ScanCases()),
                         [](const auto &info) { return std::string(info.param.Name); });

// LZMA2 chunks of a stream: control byte and unpacked size of each.
std::vector<std::pair<uint8_t, size_t>> Chunks(const std::vector<uint8_t> &s) {
  std::vector<std::pair<uint8_t, size_t>> out;
  for (size_t p = 0; p < s.size();) {
    const uint8_t c = s[p];
    if (c == 0x00) {
      out.push_back({c, 0});
      break;
    }
    const size_t unpacked =
        c >= 0x80 ? ((size_t(c & 0x1F) << 16) | (size_t(s[p + 1]) << 8) | s[p + 2]) + 1
                  : ((size_t(s[p + 1]) << 8) | s[p + 2]) + 1;
    const size_t header = c >= 0xC0 ? 6 : c >= 0x80 ? 5 : 3;
    const size_t packed = c >= 0x80 ? ((size_t(s[p + 3]) << 8) | s[p + 4]) + 1 : unpacked;
    out.push_back({c, unpacked});
    p += header + packed;
  }
  return out;
}

std::string DecodeLzma2(const std::vector<uint8_t> &stream, uint32_t dict, size_t size) {
  lzma_options_lzma opt;
  lzma_lzma_preset(&opt, 6);
  opt.dict_size = dict;
  const lzma_filter filters[] = {{LZMA_FILTER_LZMA2, &opt}, {LZMA_VLI_UNKNOWN, nullptr}};
  std::string out(size + 1, '\0');
  size_t inPos = 0, outPos = 0;
  const lzma_ret r = lzma_raw_buffer_decode(filters, nullptr, stream.data(), &inPos, stream.size(),
                                            reinterpret_cast<uint8_t *>(&out[0]), &outPos, out.size());
  EXPECT_EQ(r, LZMA_OK);
  EXPECT_EQ(inPos, stream.size()) << "bytes after the stream's end";
  out.resize(outPos);
  return out;
}

// Text, random bytes, then text that repeats the first text and random
// bytes: the random bytes go into uncompressed chunks, and the later text
// still finds matches in everything before it, as only the first chunk
// restarts the dictionary.
TEST(StoredChunks, PieceDecodesAndKeepsItsDictionaryAcrossStoredStretches) {
  const std::string text = TextBytes(300 * K, 7);
  const std::string random = RandomBytes(600 * K, 8);
  const std::string data = text + random + text + random;
  const auto *bytes = reinterpret_cast<const uint8_t *>(data.data());
  const CPieceCoder coder = MakePieceCoder(EMethod::kLzma2, 6, data.size());
  const std::vector<uint8_t> piece = EncodePiece(coder, bytes, data.size(), true);

  EXPECT_EQ(DecodeLzma2(piece, coder.DictSize, data.size()), data);
  size_t stored = 0, resets = 0;
  const auto chunks = Chunks(piece);
  for (const auto &[control, size] : chunks) {
    if (control == 0x01 || control == 0x02)
      stored += size;
    if (control == 0x01 || control >= 0xE0)
      resets++;
  }
  ASSERT_FALSE(chunks.empty());
  EXPECT_GE(chunks.front().first, 0xE0) << "a piece starts with a dictionary reset";
  EXPECT_EQ(chunks.back().first, 0x00) << "the folder's last piece ends the stream";
  EXPECT_EQ(resets, 1u) << "a stretch after a stored one restarted the dictionary";
  // Only the first random stretch is stored (less the 64 KiB segments it
  // shares with text); its copy is a match.
  EXPECT_LE(stored, random.size());
  EXPECT_GE(stored, random.size() - 128 * K);
  // The second text and the second random stretch cost almost nothing.
  const size_t alone = EncodePiece(coder, bytes, text.size() + random.size(), true).size();
  EXPECT_LT(piece.size(), alone + alone / 50);
}

// A piece that begins with random bytes starts with a stored dictionary
// reset; pieces that are not the last leave out the end byte, so that the
// pieces joined decode as one stream.
TEST(StoredChunks, PiecesJoinIntoOneStream) {
  const std::string a = RandomBytes(400 * K, 9) + TextBytes(200 * K, 9);
  const std::string b = TextBytes(300 * K, 10);
  const CPieceCoder coder = MakePieceCoder(EMethod::kLzma2, 6, a.size());
  std::vector<uint8_t> stream =
      EncodePiece(coder, reinterpret_cast<const uint8_t *>(a.data()), a.size(), false);
  const auto first = Chunks(stream);
  ASSERT_FALSE(first.empty());
  EXPECT_EQ(first.front().first, 0x01);
  EXPECT_NE(first.back().first, 0x00);
  const std::vector<uint8_t> tail =
      EncodePiece(coder, reinterpret_cast<const uint8_t *>(b.data()), b.size(), true);
  stream.insert(stream.end(), tail.begin(), tail.end());
  EXPECT_EQ(DecodeLzma2(stream, coder.DictSize, a.size() + b.size()), a + b);
}

}  // namespace
