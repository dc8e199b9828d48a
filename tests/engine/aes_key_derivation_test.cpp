// DeriveKey against independent computations: OpenSSL's one-shot SHA-256
// over the explicitly written message, and py7zr's own key derivation.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/crypto/key_derivation.h"
#include "tests/engine/aes_test_util.h"
#include "tests/support/test_support.h"

namespace {

using aestest::Bytes;
using NEngine::NCrypto::CKeyDerivation;

// Fills the record directly, without the property parser, so a test can combine any salt, password
// and exponent. The salt must fit into d.Salt, as std::copy does not check the room.
CKeyDerivation MakeRecord(const Bytes &salt, const Bytes &password, uint32_t exponent) {
  CKeyDerivation d;
  d.RoundExponent = exponent;
  d.SaltSize = static_cast<uint32_t>(salt.size());
  std::copy(salt.begin(), salt.end(), d.Salt);
  d.Password.Assign(password.data(), password.size());
  return d;
}

// Takes the whole key array, so comparing with a 32-byte value checks the key's length as well as
// its bytes.
Bytes KeyOf(const CKeyDerivation &d) { return Bytes(d.Key, d.Key + sizeof(d.Key)); }

// Lower case, two digits per byte with the high nibble first, as Python's bytes.hex() prints it:
// 0x5A becomes "5a". The comparison with py7zr relies on this.
std::string Hex(const Bytes &b) {
  static const char kDigits[] = "0123456789abcdef";
  std::string s;
  for (uint8_t v : b) {
    s += kDigits[v >> 4];
    s += kDigits[v & 15];
  }
  return s;
}

TEST(AesKeyDerivation, NoHashFormOfTheTextAbWithoutSalt) {
  CKeyDerivation d = MakeRecord({}, {'a', 0, 'b', 0}, 63);
  ASSERT_EQ(d.DeriveKey(), S_OK);
  Bytes expected{0x61, 0x00, 0x62, 0x00};
  expected.resize(32, 0);
  EXPECT_EQ(KeyOf(d), expected);
}

struct NoHashCase {
  std::string name;
  size_t saltSize;
  size_t passwordSize;
};

class AesNoHashKey : public ::testing::TestWithParam<NoHashCase> {};

// Salt then password, cut at 32 bytes, zero-filled when shorter.
TEST_P(AesNoHashKey, IsSaltAndPasswordCutOrPadded) {
  const Bytes salt = aestest::Pattern(GetParam().saltSize, 0x40);
  const Bytes password = aestest::Pattern(GetParam().passwordSize, 0x80);
  CKeyDerivation d = MakeRecord(salt, password, 63);
  ASSERT_EQ(d.DeriveKey(), S_OK);
  Bytes expected = aestest::Concat(salt, password);
  // One resize covers both forms: 16 + 40 bytes are cut to 32, which keeps the salt and 16
  // password bytes, while an empty salt and password give 32 zeros.
  expected.resize(32, 0);
  EXPECT_EQ(KeyOf(d), expected);
}

INSTANTIATE_TEST_SUITE_P(Forms, AesNoHashKey,
                         ::testing::Values(NoHashCase{"Empty", 0, 0}, NoHashCase{"SaltOnly", 16, 0},
                                           NoHashCase{"ExactlyFull", 12, 20},
                                           NoHashCase{"PasswordCut", 0, 50},
                                           NoHashCase{"SaltAndPasswordCut", 16, 40}),
                         [](const auto &info) { return info.param.name; });

// The exponent is the base-2 logarithm of the round count: 0 means one round, 5 means 32.
struct HashCase {
  std::string name;
  size_t saltSize;
  size_t passwordSize;
  uint32_t exponent;
};

class AesHashedKey : public ::testing::TestWithParam<HashCase> {};

// All rounds form one SHA-256 message with a little-endian round counter.
TEST_P(AesHashedKey, EqualsDigestOfTheWholeMessage) {
  const HashCase &c = GetParam();
  const Bytes salt = aestest::Pattern(c.saltSize, 0x21);
  const Bytes password = aestest::Pattern(c.passwordSize, 0x63);
  CKeyDerivation d = MakeRecord(salt, password, c.exponent);
  ASSERT_EQ(d.DeriveKey(), S_OK);
  EXPECT_EQ(KeyOf(d), aestest::Sha256(aestest::ExplicitDerivationMessage(salt, password, c.exponent)));
}

// Exponent 9 gives 512 rounds, so the counter passes 255 and needs its second byte. With exponent
// 0 and no salt or password, the counter is all that is hashed.
INSTANTIATE_TEST_SUITE_P(
    Rounds, AesHashedKey,
    ::testing::Values(HashCase{"OneRoundNothingElse", 0, 0, 0},
                      HashCase{"TwoRounds", 0, 4, 1},
                      HashCase{"SaltAndPassword", 16, 6, 5},
                      // Many batches with a partial last one.
                      HashCase{"RoundsSpanSeveralBatches", 3, 0, 14},
                      HashCase{"CounterCarriesPastLowByte", 1, 10, 9},
                      // One round is larger than a whole batch.
                      HashCase{"PasswordLargerThanABatch", 5, 70001, 2}),
    [](const auto &info) { return info.param.name; });

// 25 is the first value above the highest accepted hashed exponent, 24. The limit does not cover
// 63, which selects the form without hashing.
TEST(AesKeyDerivation, ExponentAboveLimitIsRefused) {
  CKeyDerivation d = MakeRecord({}, {'x', 0}, 25);
  EXPECT_EQ(d.DeriveKey(), E_NOTIMPL);
}

// DeriveKey computes anew on each call, even for an unchanged record; reuse is left to the caches
// of the decoder. The no-hash form counts too. The counter is shared by the process, so only the
// difference is compared.
TEST(AesKeyDerivation, CountsEveryComputation) {
  CKeyDerivation d = MakeRecord({}, {'x', 0}, 63);
  const uint64_t before = NEngine::NCrypto::KeyDerivationCount();
  ASSERT_EQ(d.DeriveKey(), S_OK);
  ASSERT_EQ(d.DeriveKey(), S_OK);
  EXPECT_EQ(NEngine::NCrypto::KeyDerivationCount() - before, 2u);
}

// py7zr's derivation of the same key (the writer of the test archives).
TEST(AesKeyDerivation, AgreesWithPy7zr) {
  struct Case {
    Bytes salt;
    std::string passwordUtf8;
    uint32_t exponent;
  };
  const Case cases[] = {
      {{}, "secret", 19},
      {aestest::Pattern(16, 3), "pässwörd", 6},
      {aestest::Pattern(5, 9), "\xE9\x8D\xB5\xF0\x9F\x94\x91", 10},  // CJK and a non-BMP character
      {aestest::Pattern(2, 1), "ab", 63},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.passwordUtf8 + " exponent " + std::to_string(c.exponent));
    // Prints two lines, the UTF-16LE password and the derived key, both in hex. Taking the
    // password bytes from the first line gives both sides the same input without a text conversion
    // in the test.
    const std::string script =
        "import sys, py7zr.helpers as h\n"
        "pw = sys.argv[1].encode('utf-16-le')\n"
        "print(pw.hex())\n"
        "print(h.calculate_key(pw, int(sys.argv[2]), bytes.fromhex(sys.argv[3]), 'sha256').hex())\n";
    const sfxtest::ProcessResult r = sfxtest::Run(
        {sfxtest::SystemPython(), "-c", script, c.passwordUtf8, std::to_string(c.exponent), Hex(c.salt)});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    const size_t nl = r.output.find('\n');
    ASSERT_NE(nl, std::string::npos);
    const std::string pwHex = r.output.substr(0, nl);
    Bytes password;
    for (size_t i = 0; i + 1 < pwHex.size(); i += 2)
      password.push_back(static_cast<uint8_t>(std::stoi(pwHex.substr(i, 2), nullptr, 16)));

    CKeyDerivation d = MakeRecord(c.salt, password, c.exponent);
    ASSERT_EQ(d.DeriveKey(), S_OK);
    // Python's print ends the key line with a newline, so one is added here before comparing.
    EXPECT_EQ(Hex(KeyOf(d)) + "\n", r.output.substr(nl + 1));
  }
}

}  // namespace
