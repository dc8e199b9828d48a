// The LZMA2 format unit: chunk headers, properties bytes and dictionary
// sizes, checked against streams liblzma writes and against the format's
// fixed numbers.
#include "engine/lzma/lzma2_format.h"

#include <gtest/gtest.h>
#include <lzma.h>

#include <string>
#include <vector>

namespace {

using namespace NEngine;

// Sizes are stored big-endian and less one. An LZMA chunk's control byte also gives the top five
// bits of the unpacked size: 0xA1 with 0xFFFF is 0x1FFFF + 1 = 0x20000. Bits 5 and 6 of that byte
// choose what is reset, from nothing at 0x80 to everything at 0xE0.
TEST(Lzma2Format, ChunkHeadersGiveTheirFields) {
  struct Case {
    const char *name;
    std::vector<uint8_t> bytes;
    bool ok;
    unsigned headerSize;
    uint32_t pack, unpack;
    bool lzma, dictReset, props, stateReset;
  } cases[] = {
      {"end", {0x00}, true, 1, 0, 0, false, false, false, false},
      {"uncompressed with reset", {0x01, 0x00, 0x04}, true, 3, 5, 5, false, true, false, false},
      {"uncompressed", {0x02, 0x12, 0x34}, true, 3, 0x1235, 0x1235, false, false, false, false},
      {"bad control", {0x03, 0, 0}, false, 0, 0, 0, false, false, false, false},
      {"lzma, nothing reset", {0x80, 0x00, 0x09, 0x00, 0x04}, true, 5, 5, 10, true, false, false, false},
      {"lzma, state reset", {0xA1, 0xFF, 0xFF, 0xFF, 0xFF}, true, 5, 0x10000, 0x20000, true, false, false, true},
      {"lzma, new properties", {0xC0, 0, 0, 0, 0, 0x5D}, true, 6, 1, 1, true, false, true, true},
      {"lzma, everything reset", {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00}, true, 6, 0x10000, 0x200000, true, true, true, true},
      {"lc + lp above 4 (lc 4, lp 1)", {0xE0, 0, 0, 0, 0, 0x67}, false, 6, 0, 0, true, true, true, true},
      {"properties byte too large", {0xE0, 0, 0, 0, 0, 225}, false, 6, 0, 0, true, true, true, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // The control byte alone tells how many header bytes to have ready before parsing, and 0 marks
    // a control byte that is not valid. The size is 6 even where the properties byte is then
    // refused.
    EXPECT_EQ(Lzma2ChunkHeaderSize(c.bytes[0]), c.headerSize);
    CLzma2ChunkHeader h;
    // A properties byte is (pb * 5 + lp) * 9 + lc. 0x67 is 103 = 11 * 9 + 4, so lc is 4 and lp is
    // 1, more than LZMA2 allows together; 225 is one past the largest value, 224.
    ASSERT_EQ(ParseLzma2ChunkHeader(c.bytes.data(), h), c.ok);
    if (!c.ok)
      continue;
    EXPECT_EQ(h.HeaderSize, c.headerSize);
    EXPECT_EQ(h.PackSize, c.pack);
    EXPECT_EQ(h.UnpackSize, c.unpack);
    EXPECT_EQ(h.IsLzma(), c.lzma);
    EXPECT_EQ(h.ResetsDictionary(), c.dictReset);
    EXPECT_EQ(h.HasProperties(), c.props);
    EXPECT_EQ(h.ResetsState(), c.stateReset);
  }
}

// The first chunk liblzma writes: a dictionary reset with properties
// lc 3, lp 0, pb 2 (0x5D) and sizes that add up to the stream.
TEST(Lzma2Format, FirstChunkOfALiblzmaStream) {
  // One repeated byte packs so small that the whole text fits in a single chunk, which the checks
  // on UnpackSize and on the end byte rely on.
  const std::string text(100000, 'x');
  lzma_options_lzma options;
  // lzma_lzma_preset returns true on failure, hence the inverted check.
  ASSERT_FALSE(lzma_lzma_preset(&options, 6));
  const lzma_filter filters[] = {{LZMA_FILTER_LZMA2, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
  std::vector<uint8_t> out(4096);
  size_t outPos = 0;
  ASSERT_EQ(lzma_raw_buffer_encode(filters, nullptr, reinterpret_cast<const uint8_t *>(text.data()),
                                   text.size(), out.data(), &outPos, out.size()),
            LZMA_OK);
  CLzma2ChunkHeader h;
  ASSERT_TRUE(ParseLzma2ChunkHeader(out.data(), h));
  EXPECT_TRUE(h.IsLzma() && h.ResetsDictionary() && h.HasProperties());
  EXPECT_EQ(h.Properties, 0x5D);
  EXPECT_EQ(h.UnpackSize, text.size());
  ASSERT_LE(h.HeaderSize + h.PackSize, outPos);
  EXPECT_EQ(out[h.HeaderSize + h.PackSize], 0x00) << "the end follows the one chunk";
  CLzmaProperties p;
  // 0x5D is 93 = 10 * 9 + 3, which gives lc 3; 10 = 2 * 5 + 0 gives pb 2 and lp 0.
  ASSERT_TRUE(SplitLzmaProperties(h.Properties, p));
  EXPECT_EQ(p.Lc, 3u);
  EXPECT_EQ(p.Lp, 0u);
  EXPECT_EQ(p.Pb, 2u);
}

// Sizes alternate between 2 and 3 times a power of two: property 0 is 2 << 11, property 1 is 3 <<
// 11, and the shift grows by one every second step. Property 40 stands apart as 4 GiB - 1.
TEST(Lzma2Format, DictionaryPropertiesRoundTrip) {
  EXPECT_EQ(Lzma2DictionarySize(0), 4096u);
  EXPECT_EQ(Lzma2DictionarySize(1), 6144u);
  EXPECT_EQ(Lzma2DictionarySize(18), uint64_t(2) << 20);
  EXPECT_EQ(Lzma2DictionarySize(39), uint64_t(3) << 30);
  EXPECT_EQ(Lzma2DictionarySize(40), 0xFFFFFFFFu);
  for (uint8_t p = 0; p < 40; p++) {
    EXPECT_EQ(Lzma2DictionaryProp(Lzma2DictionarySize(p)), p);
    // The property is the smallest one whose dictionary holds the size, so a single byte more
    // moves to the next; from 39 that is 40.
    EXPECT_EQ(Lzma2DictionaryProp(Lzma2DictionarySize(p) + 1), p + 1);
  }
  // Sizes below the 4096 minimum take property 0.
  EXPECT_EQ(Lzma2DictionaryProp(1), 0);
}

}  // namespace
