// Raw PPMd streams written by the independent ppmd module, decoded by our
// decoder and compared byte for byte, over several kinds of data, model
// orders and memory sizes (including memory small enough that the model
// restarts many times).
#include <gtest/gtest.h>

#include <string>

#include "tests/engine/ppmd_test_util.h"
#include "tests/support/test_support.h"

namespace {

using ppmdtest::DecodePpmd;
using ppmdtest::EncodePpmd;
using ppmdtest::PpmdProps;

enum class Payload { Words, Headers, Random, Machine, Mixed };

std::string MakePayload(Payload kind, size_t size) {
  switch (kind) {
    case Payload::Words:
      return sfxtest::TextBytes(size, 11);
    case Payload::Headers:
      return ppmdtest::SystemHeaders(size);
    case Payload::Random:
      return sfxtest::RandomBytes(size, 5);
    case Payload::Machine: {
      std::string code = sfxtest::ReadFile("/bin/bash");
      code.resize(std::min(code.size(), size));
      return code;
    }
    case Payload::Mixed: {
      // Alternating text and noise makes contexts gain and lose symbols.
      std::string out;
      for (uint32_t i = 0; out.size() < size; i++)
        out += (i % 3 == 2) ? sfxtest::RandomBytes(700, i) : ppmdtest::SystemHeaders(4000 + 300 * (i % 7)).substr(i * 97 % 3000);
      out.resize(size);
      return out;
    }
  }
  return {};
}

struct RoundTripCase {
  const char *name;
  Payload payload;
  size_t size;
  unsigned order;
  uint32_t memSize;
};

class PpmdRoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

TEST_P(PpmdRoundTrip, DecodesWhatTheModuleEncoded) {
  const RoundTripCase &c = GetParam();
  const std::string data = MakePayload(c.payload, c.size);
  ASSERT_EQ(data.size(), c.size);
  const std::string packed = EncodePpmd(data, c.order, c.memSize);
  ASSERT_FALSE(packed.empty());
  const ppmdtest::CDecodeResult r = DecodePpmd(packed, PpmdProps(c.order, c.memSize), data.size());
  ASSERT_EQ(r.create, S_OK);
  ASSERT_EQ(r.read, S_OK);
  ASSERT_EQ(r.output.size(), data.size());
  // Locate the first difference: a model mismatch shows where it starts.
  size_t first = 0;
  while (first < data.size() && r.output[first] == data[first])
    first++;
  EXPECT_EQ(first, data.size()) << "first wrong byte at offset " << first;
}

constexpr uint32_t kKiB = 1024;
constexpr uint32_t kMiB = 1024 * 1024;

INSTANTIATE_TEST_SUITE_P(
    Streams, PpmdRoundTrip,
    ::testing::Values(RoundTripCase{"words_o6_16m", Payload::Words, 1 * kMiB, 6, 16 * kMiB},
                      RoundTripCase{"headers_o2_1m", Payload::Headers, 2 * kMiB, 2, 1 * kMiB},
                      RoundTripCase{"headers_o6_16m", Payload::Headers, 3 * kMiB, 6, 16 * kMiB},
                      RoundTripCase{"headers_o16_16m", Payload::Headers, 2 * kMiB, 16, 16 * kMiB},
                      RoundTripCase{"headers_o32_256m", Payload::Headers, 3 * kMiB, 32, 256 * kMiB},
                      RoundTripCase{"headers_o64_1m", Payload::Headers, 2 * kMiB, 64, 1 * kMiB},
                      RoundTripCase{"random_o6_1m", Payload::Random, 1 * kMiB, 6, 1 * kMiB},
                      RoundTripCase{"machine_o8_4m", Payload::Machine, 1 * kMiB, 8, 4 * kMiB},
                      RoundTripCase{"mixed_o12_64k", Payload::Mixed, 2 * kMiB, 12, 64 * kKiB},
                      // The smallest model restarts every few hundred bytes.
                      RoundTripCase{"headers_o4_min", Payload::Headers, 1 * kMiB, 4, 2048},
                      RoundTripCase{"machine_o64_min", Payload::Machine, 512 * kKiB, 64, 2048},
                      RoundTripCase{"headers_o24_300k", Payload::Headers, 3 * kMiB, 24, 300 * kKiB},
                      RoundTripCase{"one_byte", Payload::Words, 1, 6, 1 * kMiB},
                      // A memory size that is not a multiple of four.
                      RoundTripCase{"headers_o5_odd", Payload::Headers, 1 * kMiB, 5, 100 * kKiB + 3}),
    [](const ::testing::TestParamInfo<RoundTripCase> &info) { return std::string(info.param.name); });

// The output is pulled in pieces of every size while the input arrives in
// small reads: the decoder keeps its state across calls.
TEST(PpmdStreaming, PieceSizesDoNotChangeTheOutput) {
  const std::string data = ppmdtest::SystemHeaders(300 * 1024);
  const std::string packed = EncodePpmd(data, 8, 1 << 20);
  struct Split {
    size_t piece;
    size_t inChunk;
  };
  for (const Split s : {Split{1, 1}, Split{7, 3}, Split{4096, 1}, Split{65537, 100}, Split{1 << 20, 1 << 20}}) {
    const ppmdtest::CDecodeResult r = DecodePpmd(packed, PpmdProps(8, 1 << 20), data.size(), s.piece, s.inChunk);
    EXPECT_EQ(r.read, S_OK) << "piece " << s.piece;
    EXPECT_TRUE(r.output == data) << "piece " << s.piece << " input chunk " << s.inChunk;
  }
}

// Properties of seven bytes (as one writer stores them) use the first five.
TEST(PpmdStreaming, ExtraPropertyBytesAreIgnored) {
  const std::string data = sfxtest::TextBytes(50000, 3);
  const std::string packed = EncodePpmd(data, 7, 3 << 20);
  std::vector<uint8_t> props = PpmdProps(7, 3 << 20);
  props.push_back(0xAB);
  props.push_back(0xCD);
  const ppmdtest::CDecodeResult r = DecodePpmd(packed, props, data.size());
  ASSERT_EQ(r.create, S_OK);
  EXPECT_EQ(r.read, S_OK);
  EXPECT_TRUE(r.output == data);
}

// The stored size ends the data; bytes after the stream are never needed,
// and nothing at all is read when the size is zero.
TEST(PpmdStreaming, StopsAtTheStoredSize) {
  const std::string data = sfxtest::TextBytes(20000, 9);
  const std::string packed = EncodePpmd(data, 6, 1 << 20);
  const ppmdtest::CDecodeResult trailing =
      DecodePpmd(packed + sfxtest::RandomBytes(300, 1), PpmdProps(6, 1 << 20), data.size());
  EXPECT_EQ(trailing.read, S_OK);
  EXPECT_TRUE(trailing.output == data);

  const ppmdtest::CDecodeResult prefix = DecodePpmd(packed, PpmdProps(6, 1 << 20), 1000);
  EXPECT_EQ(prefix.read, S_OK);
  EXPECT_TRUE(prefix.output == data.substr(0, 1000));

  const ppmdtest::CDecodeResult empty = DecodePpmd("", PpmdProps(6, 1 << 20), 0);
  EXPECT_EQ(empty.create, S_OK);
  EXPECT_EQ(empty.read, S_OK);
  EXPECT_TRUE(empty.output.empty());
}

}  // namespace
