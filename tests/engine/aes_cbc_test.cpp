// The AES-256-CBC stage: key and IV sizes, the DecryptBlocks size rules,
// and CBC chaining across calls against OpenSSL's one-shot encryption.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/crypto/aes_cbc.h"
#include "engine/crypto/aes_decoder.h"
#include "tests/engine/aes_test_util.h"

namespace {

using aestest::Bytes;
using NEngine::NCrypto::CAesCbcDecoder;
using NEngine::NCrypto::CAesDecoder;

// The stage and aestest::EncryptCbc share this key and IV, so the ciphertext of a test always fits
// the stage set up by Keyed. Their sizes, 32 and 16 bytes, are the ones the setters accept.
const Bytes kKey = aestest::Pattern(32, 0x5A);
const Bytes kIv = aestest::Pattern(16, 0xA5);

// ASSERT_EQ can only be used in a function returning void, so the stage comes in by reference. A
// failed step ends this helper but not the calling test.
void Keyed(CAesCbcDecoder &aes) {
  ASSERT_EQ(aes.SetAesKey(kKey.data(), kKey.size()), S_OK);
  ASSERT_EQ(aes.SetAesIv(kIv.data(), kIv.size()), S_OK);
  // Init comes last because it starts the chain at the IV that was just set.
  ASSERT_EQ(aes.Init(), S_OK);
}

TEST(AesCbcStage, AcceptsOnlyThirtyTwoByteKeysAndSixteenByteIvs) {
  CAesCbcDecoder aes;
  // As long as the largest size tried below, so each size passed to a setter lies within the
  // buffer.
  const Bytes buf(64, 1);
  for (size_t size : {0, 16, 24, 31, 33, 64})
    EXPECT_EQ(aes.SetAesKey(buf.data(), size), E_INVALIDARG) << size;
  for (size_t size : {0, 8, 15, 17, 32})
    EXPECT_EQ(aes.SetAesIv(buf.data(), size), E_INVALIDARG) << size;
  EXPECT_EQ(aes.SetAesKey(buf.data(), 32), S_OK);
  EXPECT_EQ(aes.SetAesIv(buf.data(), 16), S_OK);
}

TEST(AesCbcStage, WithoutAKeyProcessesNothing) {
  CAesCbcDecoder aes;
  Bytes buf = aestest::Pattern(48, 3);
  const Bytes before = buf;
  // Without a key even 8 bytes must give 0, where a keyed stage answers 16 to ask for a full
  // block.
  for (size_t size : {0, 8, 16, 48})
    EXPECT_EQ(aes.DecryptBlocks(buf.data(), size), 0u) << size;
  EXPECT_EQ(buf, before);
}

// One offer to DecryptBlocks. `returned` can exceed `size`: it is then the number of bytes the
// stage needs, and `decrypted` is 0.
struct SizeCase {
  size_t size;
  size_t returned;
  size_t decrypted;
};

class AesDecryptBlocksSize : public ::testing::TestWithParam<SizeCase> {};

TEST_P(AesDecryptBlocksSize, DecryptsWholeBlocksOnly) {
  const SizeCase &c = GetParam();
  const Bytes plain = aestest::Pattern(64, 9);
  Bytes buf = aestest::EncryptCbc(kKey, kIv, plain);
  const Bytes cipher = buf;
  CAesCbcDecoder aes;
  Keyed(aes);

  // The two comparisons after the call split the buffer at c.decrypted: plaintext before it,
  // untouched ciphertext after it. With 40 bytes offered, 32 are decrypted, and the 8 left over
  // must stay as they were, because the caller offers them again.
  EXPECT_EQ(aes.DecryptBlocks(buf.data(), c.size), c.returned);
  EXPECT_EQ(Bytes(buf.begin(), buf.begin() + c.decrypted), Bytes(plain.begin(), plain.begin() + c.decrypted));
  EXPECT_EQ(Bytes(buf.begin() + c.decrypted, buf.end()), Bytes(cipher.begin() + c.decrypted, cipher.end()));
}

INSTANTIATE_TEST_SUITE_P(Sizes, AesDecryptBlocksSize,
                         ::testing::Values(SizeCase{0, 0, 0}, SizeCase{8, 16, 0}, SizeCase{15, 16, 0},
                                           SizeCase{16, 16, 16}, SizeCase{40, 32, 32},
                                           SizeCase{64, 64, 64}));

// The parameter is a list of offer sizes, used in turn and repeated. It needs at least one size of
// 16 or more, otherwise the loop below cannot advance.
class AesCbcChaining : public ::testing::TestWithParam<std::vector<size_t>> {};

// Feeds the ciphertext in pieces the way the engine does: whatever a call
// leaves undecrypted is handed back at the start of the next one.
TEST_P(AesCbcChaining, PiecewiseEqualsOneShot) {
  const Bytes plain = aestest::Pattern(4096, 77);
  Bytes buf = aestest::EncryptCbc(kKey, kIv, plain);
  CAesCbcDecoder aes;
  Keyed(aes);
  size_t done = 0, step = 0;
  const std::vector<size_t> &pieces = GetParam();
  while (done < buf.size()) {
    // With pieces {7, 33, 100} the first offer of 7 returns 16 and `done` stays 0; 33 then
    // decrypts 32 and 100 decrypts 96, so one cycle moves `done` to 128. As `done` grows by whole
    // blocks and 4096 is a multiple of 16, the last offer is never cut to a partial block.
    const size_t offered = std::min(pieces[step++ % pieces.size()], buf.size() - done);
    const size_t n = aes.DecryptBlocks(buf.data() + done, offered);
    if (n <= offered)
      done += n;
    // else: less than a block offered; the next call offers more.
  }
  EXPECT_EQ(buf, plain);
}

INSTANTIATE_TEST_SUITE_P(Pieces, AesCbcChaining,
                         ::testing::Values(std::vector<size_t>{16}, std::vector<size_t>{4096},
                                           std::vector<size_t>{1000}, std::vector<size_t>{7, 33, 100},
                                           std::vector<size_t>{48, 8, 2048}));

TEST(AesCbcStage, InitRestartsTheChainAtTheIv) {
  const Bytes plain = aestest::Pattern(80, 1);
  const Bytes cipher = aestest::EncryptCbc(kKey, kIv, plain);
  CAesCbcDecoder aes;
  Keyed(aes);
  for (int pass = 0; pass < 2; pass++) {
    Bytes buf = cipher;
    ASSERT_EQ(aes.DecryptBlocks(buf.data(), buf.size()), buf.size());
    EXPECT_EQ(buf, plain) << "pass " << pass;
    // Without this the second pass would chain from the last ciphertext block of the first, and
    // its first 16 bytes would come out wrong.
    ASSERT_EQ(aes.Init(), S_OK);
  }
}

// The decoder wires the derived key and the IV from its properties into
// the stage: salt||password in the no-hash form, IV byte plus zeros.
TEST(AesDecoderStage, DecryptsWithKeyAndIvFromProperties) {
  const Bytes password = aestest::UniquePassword("stage");
  // The low six bits of 0xFF are the exponent; its top two bits add one byte each to the salt and
  // IV sizes, and the nibbles of the second byte add nothing here.
  const Bytes props{0xFF, 0x00, 0x3C, 0xE7};  // exponent 63, salt {3C}, IV {E7}
  Bytes key = aestest::Concat({0x3C}, password);
  key.resize(32, 0);
  Bytes iv{0xE7};
  iv.resize(16, 0);
  const Bytes plain = aestest::Pattern(96, 12);
  Bytes buf = aestest::EncryptCbc(key, iv, plain);

  CAesDecoder decoder;
  // The same buffer is decrypted below, so the final comparison also shows that this early call
  // changed nothing.
  EXPECT_EQ(decoder.DecryptBlocks(buf.data(), buf.size()), 0u);  // not started yet
  ASSERT_EQ(decoder.ParseCoderProperties(props.data(), props.size()), S_OK);
  ASSERT_EQ(decoder.SetPasswordBytes(password.data(), password.size()), S_OK);
  ASSERT_EQ(decoder.StartDecoding(), S_OK);
  ASSERT_EQ(decoder.DecryptBlocks(buf.data(), buf.size()), buf.size());
  EXPECT_EQ(buf, plain);
}

TEST(AesDecoderStage, UnsupportedExponentFailsToStart) {
  const Bytes props{0x19};
  const Bytes password = aestest::UniquePassword("unsupported");
  CAesDecoder decoder;
  // Parsing stores exponent 25 even though it reports E_NOTIMPL, which is why StartDecoding can
  // fail with the same code. No key is set then, so DecryptBlocks returns 0.
  ASSERT_EQ(decoder.ParseCoderProperties(props.data(), props.size()), E_NOTIMPL);
  ASSERT_EQ(decoder.SetPasswordBytes(password.data(), password.size()), S_OK);
  EXPECT_EQ(decoder.StartDecoding(), E_NOTIMPL);
  Bytes buf(32, 0);
  EXPECT_EQ(decoder.DecryptBlocks(buf.data(), buf.size()), 0u);
}

}  // namespace
