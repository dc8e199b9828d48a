// Coder properties of 7zAES: every length rule, the stored round
// exponent, salt and IV, and the result codes.
#include <gtest/gtest.h>

#include <string>

#include "engine/crypto/aes_decoder.h"
#include "tests/engine/aes_test_util.h"

using aestest::Concat;

namespace {

using aestest::Bytes;
using NEngine::NCrypto::CAesDecoder;

// Properties in the two-byte-header form with generated salt and IV bytes.
Bytes LongForm(uint8_t b0, uint8_t b1, size_t saltSize, size_t ivSize) {
  Bytes p{b0, b1};
  const Bytes salt = aestest::Pattern(saltSize, 0x11);
  const Bytes iv = aestest::Pattern(ivSize, 0x99);
  p.insert(p.end(), salt.begin(), salt.end());
  p.insert(p.end(), iv.begin(), iv.end());
  return p;
}

struct PropCase {
  std::string name;
  Bytes props;
  HRESULT result;
  // What is stored (checked unless the result is E_INVALIDARG).
  uint32_t exponent;
  size_t saltSize;
  size_t ivSize;
};

class AesPropertiesTest : public ::testing::TestWithParam<PropCase> {};

TEST_P(AesPropertiesTest, ParsesOrRejects) {
  const PropCase &c = GetParam();
  CAesDecoder decoder;
  // A valid earlier state, to see what a rejected parse leaves behind.
  const Bytes baseline = LongForm(0xC5, 0x21, 3, 2);
  ASSERT_EQ(decoder.ParseCoderProperties(baseline.data(), baseline.size()), S_OK);

  EXPECT_EQ(decoder.ParseCoderProperties(c.props.data(), c.props.size()), c.result);

  const Bytes &expectStored = c.result == E_INVALIDARG ? baseline : c.props;
  const auto &key = decoder.KeyRecord();
  if (c.result == E_INVALIDARG) {
    EXPECT_EQ(key.RoundExponent, 5u);
    EXPECT_EQ(key.SaltSize, 3u);
    EXPECT_EQ(decoder.IvSize(), 2u);
  } else {
    EXPECT_EQ(key.RoundExponent, c.exponent);
    EXPECT_EQ(key.SaltSize, c.saltSize);
    EXPECT_EQ(decoder.IvSize(), c.ivSize);
  }
  // Salt and IV sit after the two header bytes; the rest of each buffer is zero.
  const size_t saltSize = key.SaltSize, ivSize = decoder.IvSize();
  Bytes expectSalt(16, 0), expectIv(16, 0);
  if (saltSize + ivSize != 0) {
    std::copy(expectStored.begin() + 2, expectStored.begin() + 2 + saltSize, expectSalt.begin());
    std::copy(expectStored.begin() + 2 + saltSize, expectStored.end(), expectIv.begin());
  }
  EXPECT_EQ(Bytes(key.Salt, key.Salt + 16), expectSalt);
  EXPECT_EQ(Bytes(decoder.Iv(), decoder.Iv() + 16), expectIv);
}

INSTANTIATE_TEST_SUITE_P(
    Lengths, AesPropertiesTest,
    ::testing::Values(
        PropCase{"Empty", {}, S_OK, 0, 0, 0},
        PropCase{"OneByte0x13", {0x13}, S_OK, 19, 0, 0},
        PropCase{"OneByteWithExtra", {0x13, 0x00}, E_INVALIDARG, 0, 0, 0},
        PropCase{"SaltOneIvOne", LongForm(0xD3, 0x00, 1, 1), S_OK, 19, 1, 1},
        PropCase{"FifthByte", Concat(LongForm(0xD3, 0x00, 1, 1), {0x55}), E_INVALIDARG, 0, 0, 0},
        PropCase{"MissingIvByte", LongForm(0xD3, 0x00, 1, 0), E_INVALIDARG, 0, 0, 0},
        PropCase{"HeaderWithoutByte1", {0x40}, E_INVALIDARG, 0, 0, 0},
        PropCase{"IvSixteen", LongForm(0x53, 0x0F, 0, 16), S_OK, 19, 0, 16},
        PropCase{"NibblesAddToHeaderBits", LongForm(0x47, 0x31, 3, 2), S_OK, 7, 3, 2},
        PropCase{"LargestSaltAndIv", LongForm(0xD3, 0xFF, 16, 16), S_OK, 19, 16, 16},
        PropCase{"Exponent24", {0x18}, S_OK, 24, 0, 0},
        PropCase{"Exponent25", {0x19}, E_NOTIMPL, 25, 0, 0},
        PropCase{"Exponent62", {0x3E}, E_NOTIMPL, 62, 0, 0},
        PropCase{"Exponent63", {0x3F}, S_OK, 63, 0, 0},
        PropCase{"Exponent25LongFormStored", LongForm(0xD9, 0x10, 2, 1), E_NOTIMPL, 25, 2, 1},
        PropCase{"Exponent63LongForm", LongForm(0xFF, 0x21, 3, 2), S_OK, 63, 3, 2}),
    [](const ::testing::TestParamInfo<PropCase> &info) { return info.param.name; });

}  // namespace
