// Our LZMA2 decoder against liblzma: streams liblzma writes with every
// kind of model setting decode exactly, read in any piece size and with
// a dictionary far smaller than the data (its circle wraps); damaged
// streams give what liblzma gives up to where either stops, and never
// more than asked; a declared dictionary is mapped only as data fills it.
#include "engine/lzma/lzma2_source.h"

#include <gtest/gtest.h>
#include <lzma.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/engine/memory_source.h"

namespace {

using NEngine::CByteSource;
using enginetest::CMemorySource;

struct CSettings {
  unsigned lc = 3, lp = 0, pb = 2;
  uint32_t dict = 1u << 20;
  unsigned preset = 6;
};

std::string EncodeRaw(const std::string &data, const CSettings &s) {
  lzma_options_lzma opt;
  EXPECT_FALSE(lzma_lzma_preset(&opt, s.preset));
  opt.lc = s.lc;
  opt.lp = s.lp;
  opt.pb = s.pb;
  opt.dict_size = s.dict;
  const lzma_filter filters[] = {{LZMA_FILTER_LZMA2, &opt}, {LZMA_VLI_UNKNOWN, nullptr}};
  std::string out(data.size() + data.size() / 8 + 4096, '\0');
  size_t pos = 0;
  EXPECT_EQ(lzma_raw_buffer_encode(filters, nullptr, reinterpret_cast<const uint8_t *>(data.data()), data.size(),
                                   reinterpret_cast<uint8_t *>(&out[0]), &pos, out.size()),
            LZMA_OK);
  out.resize(pos);
  return out;
}

// Our decoder over packed, reading readPiece bytes at a time.
HRESULT DecodeOurs(const std::string &packed, uint64_t outSize, uint32_t dict, size_t inPiece, size_t readPiece,
                   std::string &out, bool requireEnd = false) {
  CMemorySource in(packed, {inPiece});
  std::unique_ptr<CByteSource> dec;
  RINOK(NEngine::CreateLzma2Source(&in, outSize, dict, requireEnd, dec));
  return enginetest::ReadToEnd(*dec, readPiece, out);
}

// What liblzma makes of the same stream, up to outSize bytes; false when
// it reports a failure.
bool DecodeLiblzma(const std::string &packed, uint64_t outSize, uint32_t dict, std::string &out) {
  lzma_options_lzma opt{};
  opt.dict_size = dict;
  const lzma_filter filters[] = {{LZMA_FILTER_LZMA2, &opt}, {LZMA_VLI_UNKNOWN, nullptr}};
  lzma_stream s = LZMA_STREAM_INIT;
  if (lzma_raw_decoder(&s, filters) != LZMA_OK)
    return false;
  out.assign(outSize, '\0');
  s.next_in = reinterpret_cast<const uint8_t *>(packed.data());
  s.avail_in = packed.size();
  s.next_out = reinterpret_cast<uint8_t *>(&out[0]);
  s.avail_out = out.size();
  lzma_ret r = LZMA_OK;
  while (r == LZMA_OK && s.avail_out != 0) {
    const size_t before = s.avail_out;
    r = lzma_code(&s, LZMA_FINISH);
    if (r == LZMA_OK && s.avail_out == before)
      r = LZMA_BUF_ERROR;
  }
  out.resize(outSize - s.avail_out);
  lzma_end(&s);
  return r == LZMA_OK || (r == LZMA_STREAM_END && out.size() == outSize);
}

// Payloads that reach the decoder's different paths: text (short matches
// and literals after matches), runs (distance 1), pseudo-random bytes
// (stored chunks), and a mix with far repeats.
std::string Payload(const std::string &kind, size_t size) {
  std::string s;
  uint64_t x = 0x9E3779B97F4A7C15ull;
  auto next = [&] {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    return x;
  };
  const char *words[] = {"decoder", "range", "literal", "match", "distance", "the", "a", "of", "LZMA2 "};
  while (s.size() < size) {
    if (kind == "text") {
      s += words[next() % 9];
      s += next() % 7 == 0 ? ".\n" : " ";
    } else if (kind == "runs") {
      s.append(1 + next() % 300, static_cast<char>('a' + next() % 3));
    } else if (kind == "random") {
      const uint64_t v = next();
      s.append(reinterpret_cast<const char *>(&v), 8);
    } else {  // mixed: random blocks repeated later, with small edits
      const size_t block = 1 + next() % 5000;
      if (s.size() > block && next() % 2) {
        s += s.substr(next() % (s.size() - block), block);
        if (!s.empty())
          s[next() % s.size()] ^= 1;
      } else {
        for (size_t i = 0; i < block; i++)
          s.push_back(static_cast<char>(next() % 64));
      }
    }
  }
  s.resize(size);
  return s;
}

struct CExactCase {
  const char *name;
  std::string kind;
  size_t size;
  CSettings settings;
  size_t inPiece, readPiece;
};

void PrintTo(const CExactCase &c, std::ostream *os) { *os << c.name; }

class Lzma2SourceExact : public ::testing::TestWithParam<CExactCase> {};

TEST_P(Lzma2SourceExact, DecodesLiblzmaStreamsExactly) {
  const CExactCase &c = GetParam();
  const std::string data = Payload(c.kind, c.size);
  const std::string packed = EncodeRaw(data, c.settings);
  std::string out;
  ASSERT_EQ(DecodeOurs(packed, data.size(), c.settings.dict, c.inPiece, c.readPiece, out, true), S_OK);
  ASSERT_EQ(out.size(), data.size());
  EXPECT_TRUE(out == data) << "first difference at "
                           << std::mismatch(out.begin(), out.end(), data.begin()).first - out.begin();
}

CSettings With(unsigned lc, unsigned lp, unsigned pb, uint32_t dict, unsigned preset = 6) {
  CSettings s;
  s.lc = lc;
  s.lp = lp;
  s.pb = pb;
  s.dict = dict;
  s.preset = preset;
  return s;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Lzma2SourceExact,
    ::testing::Values(
        CExactCase{"text_default", "text", 3 << 20, With(3, 0, 2, 1 << 20), SIZE_MAX, 1 << 18},
        CExactCase{"text_fast_preset", "text", 3 << 20, With(3, 0, 2, 1 << 20, 1), SIZE_MAX, 1 << 18},
        CExactCase{"mixed_small_dictionary_wraps", "mixed", 2 << 20, With(3, 0, 2, 4096), SIZE_MAX, 1 << 18},
        CExactCase{"mixed_64k_dictionary", "mixed", 2 << 20, With(3, 0, 2, 1 << 16), 4093, 65537},
        CExactCase{"runs_odd_reads", "runs", 1 << 20, With(3, 0, 2, 1 << 20), 7, 1},
        CExactCase{"runs_odd_reads_wrapping", "runs", 1 << 20, With(0, 0, 0, 4096), 1, 7},
        CExactCase{"random_stored_chunks", "random", 3 << 20, With(3, 0, 2, 1 << 20), 4096, 100000},
        CExactCase{"random_small_dictionary", "random", 1 << 20, With(3, 0, 2, 4096), SIZE_MAX, 4095},
        CExactCase{"lc0_lp4_pb4", "mixed", 1 << 20, With(0, 4, 4, 1 << 18), SIZE_MAX, 1 << 18},
        CExactCase{"lc4_lp0_pb0", "text", 1 << 20, With(4, 0, 0, 1 << 18), SIZE_MAX, 1 << 18},
        CExactCase{"lc1_lp3_pb1", "mixed", 1 << 20, With(1, 3, 1, 1 << 18), 65536, 3000},
        CExactCase{"text_extreme_preset", "text", 1 << 20, With(3, 0, 2, 1 << 20, 9 | LZMA_PRESET_EXTREME),
                   SIZE_MAX, 1 << 18}),
    [](const ::testing::TestParamInfo<CExactCase> &i) { return std::string(i.param.name); });

// Damaged streams: our bytes equal liblzma's up to where either stops
// (both decode the same damaged bits until one notices), never exceed
// the size asked for, and a failure is one of the decoder's results.
TEST(Lzma2Source, DamagedStreamsMatchLiblzmaUntilEitherStops) {
  const std::string data = Payload("mixed", 600 << 10);
  const std::string good = EncodeRaw(data, With(3, 0, 2, 1 << 16));
  uint64_t x = 12345;
  int failures = 0, silent = 0;
  for (int round = 0; round < 300; round++) {
    x = x * 6364136223846793005ull + 1442695040888963407ull;
    std::string bad = good;
    const size_t at = static_cast<size_t>(x >> 20) % bad.size();
    switch (round % 3) {
      case 0:
        bad[at] = static_cast<char>(bad[at] ^ (1 << ((x >> 8) % 8)));
        break;
      case 1:
        bad[at] = static_cast<char>(x >> 40);
        break;
      case 2:
        bad.resize(at);
        break;
    }
    std::string ours, theirs;
    const HRESULT res = DecodeOurs(bad, data.size(), 1 << 16, 4093, 1 << 15, ours);
    const bool liblzmaOk = DecodeLiblzma(bad, data.size(), 1 << 16, theirs);
    ASSERT_LE(ours.size(), data.size());
    const size_t common = std::min(ours.size(), theirs.size());
    ASSERT_TRUE(ours.compare(0, common, theirs, 0, common) == 0) << "round " << round << " at " << at;
    if (res != S_OK) {
      failures++;
      EXPECT_TRUE(res == NEngine::kResultDataError || res == NEngine::kResultUnexpectedEnd) << std::hex << res;
    }
    if (res == S_OK && ours.size() == data.size() && !liblzmaOk)
      silent++;
  }
  // Most damage is noticed by both; the rest is left to the checksums.
  EXPECT_GT(failures, 150);
  EXPECT_LT(silent, 15);
}

// The held-failure rule: a stream cut in the middle gives its good bytes
// with S_OK, then the failure on every later call, a read of 0 bytes
// included (the way a caller with all the bytes it wanted asks).
TEST(Lzma2Source, FailureAfterGoodBytesIsHeldForTheNextCall) {
  const std::string data = Payload("mixed", 200 << 10);
  const std::string packed = EncodeRaw(data, CSettings());
  ASSERT_GT(packed.size(), 70000u) << "more than one chunk";
  // The first chunks whole, the last one cut.
  const std::string cut = packed.substr(0, packed.size() - 1000);
  CMemorySource in(cut);
  std::unique_ptr<CByteSource> dec;
  ASSERT_EQ(NEngine::CreateLzma2Source(&in, data.size(), 1 << 20, false, dec), S_OK);
  std::string out(data.size(), '\0');
  size_t got = 0;
  ASSERT_EQ(dec->Read(reinterpret_cast<uint8_t *>(&out[0]), out.size(), &got), S_OK);
  ASSERT_GT(got, 0u);
  ASSERT_LT(got, data.size());
  EXPECT_EQ(out.substr(0, got), data.substr(0, got));
  for (const size_t size : {size_t(0), size_t(100)}) {
    size_t more = 1;
    EXPECT_EQ(dec->Read(reinterpret_cast<uint8_t *>(&out[0]), size, &more), NEngine::kResultUnexpectedEnd) << size;
    EXPECT_EQ(more, 0u);
  }
}

// A stream may declare a dictionary far larger than it fills: only what
// the data reaches becomes resident.
TEST(Lzma2Source, LargeDeclaredDictionaryIsMappedAsDataFillsIt) {
  const std::string data = Payload("text", 2 << 20);
  const std::string packed = EncodeRaw(data, With(3, 0, 2, 1 << 20));
  auto residentMiB = [] {
    long pages = 0, resident = 0;
    FILE *f = std::fopen("/proc/self/statm", "r");
    EXPECT_NE(f, nullptr);
    EXPECT_EQ(std::fscanf(f, "%ld %ld", &pages, &resident), 2);
    std::fclose(f);
    return resident * sysconf(_SC_PAGESIZE) / (1 << 20);
  };
  const long before = residentMiB();
  CMemorySource in(packed);
  std::unique_ptr<CByteSource> dec;
  ASSERT_EQ(NEngine::CreateLzma2Source(&in, data.size(), 1u << 30, true, dec), S_OK);
  std::string out(data.size(), '\0');
  size_t got = 0;
  ASSERT_EQ(NEngine::ReadFull(*dec, reinterpret_cast<uint8_t *>(&out[0]), out.size(), &got), S_OK);
  EXPECT_EQ(got, data.size());
  EXPECT_TRUE(out == data);
  EXPECT_LT(residentMiB() - before, 64) << "of a 1 GiB dictionary";
}

}  // namespace
