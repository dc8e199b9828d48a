// Key reuse through the decoder's own cache (16 records) and the process
// cache (32 records), seen through the derivation counter.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/crypto/aes_decoder.h"
#include "tests/engine/aes_test_util.h"

namespace {

using aestest::Bytes;
using NEngine::NCrypto::CAesDecoder;
using NEngine::NCrypto::KeyDerivationCount;

// Cheap hashed derivations: 2^4 rounds, a 2-byte salt, a random IV.
Bytes Props(uint8_t exponent = 4, uint8_t saltSeed = 1, uint8_t ivSeed = 7) {
  Bytes p{static_cast<uint8_t>(0xC0 | exponent), 0x1F};  // salt 2, IV 16
  const Bytes salt = aestest::Pattern(2, saltSeed), iv = aestest::Pattern(16, ivSeed);
  p.insert(p.end(), salt.begin(), salt.end());
  p.insert(p.end(), iv.begin(), iv.end());
  return p;
}

// Salt of 1 byte, equal to the first byte of Props()'s 2-byte salt.
Bytes ShorterSaltProps() {
  Bytes p{0xC4, 0x0F, Props()[2]};
  p.resize(p.size() + 16, 0);
  return p;
}

// Starts decoding with these properties and password; returns how many
// keys had to be computed for it.
uint64_t Start(CAesDecoder &decoder, const Bytes &props, const Bytes &password) {
  const uint64_t before = KeyDerivationCount();
  EXPECT_EQ(decoder.ParseCoderProperties(props.data(), props.size()), S_OK);
  EXPECT_EQ(decoder.SetPasswordBytes(password.data(), password.size()), S_OK);
  EXPECT_EQ(decoder.StartDecoding(), S_OK);
  return KeyDerivationCount() - before;
}

std::vector<Bytes> Passwords(size_t count, const std::string &hint) {
  std::vector<Bytes> v;
  for (size_t i = 0; i < count; i++)
    v.push_back(aestest::UniquePassword(hint));
  return v;
}

TEST(AesKeyCache, TwoDecodersWithTheSameInputsDeriveOnce) {
  const Bytes pw = aestest::UniquePassword("same");
  CAesDecoder first, second;
  EXPECT_EQ(Start(first, Props(4, 1, 7), pw), 1u);
  // The IV is not part of the key.
  EXPECT_EQ(Start(second, Props(4, 1, 99), pw), 0u);
  EXPECT_EQ(Start(first, Props(4, 1, 42), pw), 0u);
  EXPECT_EQ(Bytes(first.KeyRecord().Key, first.KeyRecord().Key + 32),
            Bytes(second.KeyRecord().Key, second.KeyRecord().Key + 32));
}

struct ChangedInput {
  std::string name;
  Bytes props;
  bool changePassword;
};

class AesKeyCacheMiss : public ::testing::TestWithParam<ChangedInput> {};

// Any change of round count, salt size, salt bytes or password needs a new key.
TEST_P(AesKeyCacheMiss, DerivesAgainWhenAKeyInputDiffers) {
  const Bytes pw = aestest::UniquePassword("miss");
  CAesDecoder decoder;
  ASSERT_EQ(Start(decoder, Props(), pw), 1u);
  Bytes otherPw = pw;
  if (GetParam().changePassword)
    otherPw.push_back(0);  // same prefix, one byte longer
  EXPECT_EQ(Start(decoder, GetParam().props, otherPw), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, AesKeyCacheMiss,
    ::testing::Values(ChangedInput{"RoundCount", Props(5), false},
                      ChangedInput{"SaltBytes", Props(4, 2), false},
                      ChangedInput{"SaltSize", ShorterSaltProps(), false},
                      ChangedInput{"PasswordLength", Props(), true}),
    [](const auto &info) { return info.param.name; });

// Flushes every earlier key out of the process cache with 32 new ones.
void FloodProcessCache() {
  CAesDecoder other;
  for (const Bytes &pw : Passwords(32, "flood"))
    EXPECT_EQ(Start(other, Props(), pw), 1u);
}

TEST(AesKeyCache, OwnCacheKeepsSixteenMostRecentlyUsed) {
  const std::vector<Bytes> pw = Passwords(18, "own");
  CAesDecoder decoder;
  for (size_t i = 0; i < 16; i++)
    ASSERT_EQ(Start(decoder, Props(), pw[i]), 1u);
  // Using the oldest entry moves it to the front, so the next new key
  // drops pw[1] instead.
  ASSERT_EQ(Start(decoder, Props(), pw[0]), 0u);
  ASSERT_EQ(Start(decoder, Props(), pw[16]), 1u);
  FloodProcessCache();

  EXPECT_EQ(Start(decoder, Props(), pw[0]), 0u);   // own cache
  EXPECT_EQ(Start(decoder, Props(), pw[2]), 0u);   // own cache
  EXPECT_EQ(Start(decoder, Props(), pw[1]), 1u);   // dropped from both
}

TEST(AesKeyCache, ProcessCacheKeepsThirtyTwoMostRecentlyUsed) {
  const std::vector<Bytes> pw = Passwords(34, "process");
  {
    CAesDecoder writer;
    for (size_t i = 0; i < 32; i++)
      ASSERT_EQ(Start(writer, Props(), pw[i]), 1u);
  }
  {
    // A hit in the process cache moves the entry to the front.
    CAesDecoder reader;
    ASSERT_EQ(Start(reader, Props(), pw[0]), 0u);
  }
  {
    CAesDecoder writer;
    ASSERT_EQ(Start(writer, Props(), pw[32]), 1u);  // drops pw[1]
  }
  CAesDecoder fresh;
  EXPECT_EQ(Start(fresh, Props(), pw[0]), 0u);
  EXPECT_EQ(Start(fresh, Props(), pw[2]), 0u);
  EXPECT_EQ(Start(fresh, Props(), pw[1]), 1u);
}

// The cache lock is held across the derivation, so decoders on several
// threads asking for the same new key compute it once.
TEST(AesKeyCache, ConcurrentDecodersDeriveASharedKeyOnce) {
  const Bytes pw = aestest::UniquePassword("threads");
  const Bytes props = Props(16);
  const uint64_t before = KeyDerivationCount();
  std::vector<std::unique_ptr<CAesDecoder>> decoders;
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; i++)
    decoders.push_back(std::make_unique<CAesDecoder>());
  for (auto &d : decoders)
    threads.emplace_back([&d, &props, &pw] {
      d->ParseCoderProperties(props.data(), props.size());
      d->SetPasswordBytes(pw.data(), pw.size());
      d->StartDecoding();
    });
  for (auto &t : threads)
    t.join();
  EXPECT_EQ(KeyDerivationCount() - before, 1u);
  for (auto &d : decoders)
    EXPECT_EQ(Bytes(d->KeyRecord().Key, d->KeyRecord().Key + 32),
              Bytes(decoders[0]->KeyRecord().Key, decoders[0]->KeyRecord().Key + 32));
}

}  // namespace
