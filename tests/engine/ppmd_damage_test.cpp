// Bad coder properties, memory the machine cannot give, and damaged or
// cut streams: each ends in a clean error (or, for damage the range coder
// cannot see, in wrong bytes that the folder CRC catches), never a crash,
// hang or stray access (run these under the sanitizers too).

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/coders.h"
#include "tests/engine/ppmd_test_util.h"
#include "tests/support/test_support.h"

namespace {

using ppmdtest::DecodePpmd;
using ppmdtest::EncodePpmd;
using ppmdtest::PpmdProps;

struct PropsCase {
  const char *name;
  std::vector<uint8_t> props;
  HRESULT expected;
};

class PpmdProperties : public ::testing::TestWithParam<PropsCase> {};

TEST_P(PpmdProperties, AreValidatedBeforeAnythingIsRead) {
  const PropsCase &c = GetParam();
  ppmdtest::CMemorySource input(std::string(16, '\0'));
  NEngine::CDecoderArgs args;
  args.Props = c.props;
  args.Inputs = {&input};
  args.OutSize = 10;
  std::unique_ptr<NEngine::CByteSource> decoder;
  EXPECT_EQ(NEngine::CreatePpmdDecoder(args, decoder), c.expected);
  EXPECT_EQ(decoder != nullptr, c.expected == S_OK);
  EXPECT_EQ(input.Consumed(), 0u);
}

std::vector<uint8_t> Props(unsigned order, uint32_t mem) { return PpmdProps(order, mem); }

INSTANTIATE_TEST_SUITE_P(
    Cases, PpmdProperties,
    ::testing::Values(PropsCase{"none", {}, NEngine::kResultUnsupported},
                      PropsCase{"four_bytes", {6, 0, 0, 0x10}, NEngine::kResultUnsupported},
                      PropsCase{"order0", Props(0, 1 << 20), NEngine::kResultUnsupported},
                      PropsCase{"order1", Props(1, 1 << 20), NEngine::kResultUnsupported},
                      PropsCase{"order65", Props(65, 1 << 20), NEngine::kResultUnsupported},
                      PropsCase{"order255", Props(255, 1 << 20), NEngine::kResultUnsupported},
                      PropsCase{"mem0", Props(6, 0), NEngine::kResultUnsupported},
                      PropsCase{"mem2047", Props(6, 2047), NEngine::kResultUnsupported},
                      PropsCase{"mem_above_max", Props(6, 0xFFFFFFFFu - 35), NEngine::kResultUnsupported},
                      PropsCase{"mem_all_ones", Props(6, 0xFFFFFFFFu), NEngine::kResultUnsupported},
                      PropsCase{"order2_mem2048", Props(2, 2048), S_OK},
                      PropsCase{"order64_16m", Props(64, 16 << 20), S_OK},
                      PropsCase{"seven_bytes", {6, 0, 0, 0x10, 0, 0xFF, 0xFF}, S_OK}),
    [](const ::testing::TestParamInfo<PropsCase> &info) { return std::string(info.param.name); });

// A model larger than the process may map is refused up front with "out
// of memory". Runs in a child whose address space is limited.
TEST(PpmdMemory, RequestAboveTheProcessLimitIsOutOfMemory) {
  if (!sfxtest::kAddressLimitUsable)
    GTEST_SKIP() << "an address-space limit cannot be combined with the sanitizer's shadow memory";
  EXPECT_TRUE(sfxtest::TrueUnderAddressLimit(size_t(1) << 30, [] {
    ppmdtest::CMemorySource input(std::string(16, '\0'));
    NEngine::CDecoderArgs args;
    args.Props = PpmdProps(6, 0xF0000000u);
    args.Inputs = {&input};
    args.OutSize = 10;
    std::unique_ptr<NEngine::CByteSource> decoder;
    const HRESULT big = NEngine::CreatePpmdDecoder(args, decoder);
    // A request that fits under the same limit still works.
    args.Props = PpmdProps(6, 64 << 20);
    std::unique_ptr<NEngine::CByteSource> small;
    const HRESULT fits = NEngine::CreatePpmdDecoder(args, small);
    return big == E_OUTOFMEMORY && fits == S_OK;
  }));
}

class PpmdDamage : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    data_ = new std::string(ppmdtest::SystemHeaders(200 * 1024));
    packed_ = new std::string(EncodePpmd(*data_, 8, 1 << 20));
  }
  static void TearDownTestSuite() {
    delete data_;
    delete packed_;
  }
  static ppmdtest::CDecodeResult Decode(const std::string &packed, uint64_t outSize) {
    return DecodePpmd(packed, PpmdProps(8, 1 << 20), outSize);
  }
  static std::string *data_;
  static std::string *packed_;
};
std::string *PpmdDamage::data_ = nullptr;
std::string *PpmdDamage::packed_ = nullptr;

TEST_F(PpmdDamage, UndamagedStreamDecodes) {
  const ppmdtest::CDecodeResult r = Decode(*packed_, data_->size());
  EXPECT_EQ(r.read, S_OK);
  EXPECT_TRUE(r.output == *data_);
}

TEST_F(PpmdDamage, BadStartBytesAreDataErrors) {
  std::string first = *packed_;
  first[0] = 1;  // every stream starts with a zero byte
  EXPECT_EQ(Decode(first, data_->size()).read, NEngine::kResultDataError);
  std::string code = *packed_;
  code.replace(1, 4, "\xFF\xFF\xFF\xFF");  // the code must be below the range
  EXPECT_EQ(Decode(code, data_->size()).read, NEngine::kResultDataError);
}

TEST_F(PpmdDamage, CutStreamsAreUnexpectedEnds) {
  for (const size_t keep : {size_t(0), size_t(3), packed_->size() / 2, packed_->size() - 1}) {
    const ppmdtest::CDecodeResult r = Decode(packed_->substr(0, keep), data_->size());
    EXPECT_EQ(r.read, NEngine::kResultUnexpectedEnd) << "kept " << keep << " bytes";
    EXPECT_LT(r.output.size(), data_->size());
  }
}

// Asking for more than the stream holds runs off its end: an error, not
// made-up bytes.
TEST_F(PpmdDamage, StoredSizeBeyondTheStreamIsAnError) {
  const ppmdtest::CDecodeResult r = Decode(*packed_, data_->size() + 5000);
  EXPECT_NE(r.read, S_OK);
  EXPECT_TRUE(r.output == data_->substr(0, r.output.size()));
}

// Flipped bytes inside the stream: the decoder either stops with a data
// error or yields bytes that differ from the original (caught by the CRC).
TEST_F(PpmdDamage, FlippedBytesNeverPassUnnoticed) {
  int errors = 0;
  for (uint32_t seed = 1; seed <= 40; seed++) {
    std::string bad = *packed_;
    const size_t at = 5 + (seed * 2654435761u) % (bad.size() - 40);
    bad[at] = static_cast<char>(bad[at] ^ (1 + seed % 255));
    const ppmdtest::CDecodeResult r = Decode(bad, data_->size());
    if (r.read != S_OK) {
      errors++;
      EXPECT_TRUE(r.read == NEngine::kResultDataError || r.read == NEngine::kResultUnexpectedEnd)
          << std::hex << r.read;
    } else {
      EXPECT_FALSE(r.output == *data_) << "flip at " << at << " went unnoticed";
    }
  }
  RecordProperty("clean_errors", errors);
}

// Pure noise as input, under several models: must end, cleanly.
TEST_F(PpmdDamage, NoiseInputEndsCleanly) {
  struct NoiseCase {
    unsigned order;
    uint32_t mem;
  };
  for (const NoiseCase c : {NoiseCase{2, 2048}, NoiseCase{6, 1 << 16}, NoiseCase{64, 1 << 20}}) {
    for (uint32_t seed = 1; seed <= 5; seed++) {
      std::string noise = sfxtest::RandomBytes(100000, seed);
      noise[0] = 0;
      const ppmdtest::CDecodeResult r = DecodePpmd(noise, PpmdProps(c.order, c.mem), 400000);
      // Noise decodes to something until the input runs out or the
      // stream turns out inconsistent; it never claims success.
      EXPECT_NE(r.read, S_OK) << "order " << c.order << " seed " << seed;
    }
  }
}

// A read error of the packed stream reaches the caller unchanged.
TEST_F(PpmdDamage, InputErrorsPassThrough) {
  ppmdtest::CMemorySource input(*packed_);
  input.FailAt(packed_->size() / 3, E_FAIL);
  NEngine::CDecoderArgs args;
  args.Props = PpmdProps(8, 1 << 20);
  args.Inputs = {&input};
  args.OutSize = data_->size();
  std::unique_ptr<NEngine::CByteSource> decoder;
  ASSERT_EQ(NEngine::CreatePpmdDecoder(args, decoder), S_OK);
  std::vector<uint8_t> buf(data_->size());
  size_t got = 0;
  EXPECT_EQ(NEngine::ReadFull(*decoder, buf.data(), buf.size(), &got), E_FAIL);
  EXPECT_LT(got, data_->size());
  // The error stays: later reads give it again instead of data.
  size_t more = 1;
  EXPECT_EQ(decoder->Read(buf.data(), buf.size(), &more), E_FAIL);
  EXPECT_EQ(more, 0u);
}

}  // namespace
