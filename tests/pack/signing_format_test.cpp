// The signature's pieces against independent ones: the chunked digest
// against Python's hashlib at chunk boundaries and for any number of
// threads, key files against openssl's, and the trailer's reading.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>

#include "signing/content_digest.h"
#include "signing/ed25519_keys.h"
#include "signing/signature_trailer.h"
#include "tests/support/signing.h"
#include "tests/support/test_support.h"

namespace {

using namespace sfxtest;

// Two lowercase digits a byte, high half first, as Python's hex() writes them: 0xA7 gives "a7".
std::string Hex(const uint8_t *p, size_t n) {
  static const char kHex[] = "0123456789abcdef";
  std::string s;
  for (size_t i = 0; i < n; i++) {
    s += kHex[p[i] >> 4];
    s += kHex[p[i] & 15];
  }
  return s;
}

// The statement as the signer script computes it, in hex.
std::string IndependentStatement(const std::string &path, uint64_t length) {
  const ProcessResult r = sfxtest::Run({SystemPython(), "-c",
                               "import runpy,sys\n"
                               "signer = runpy.run_path(sys.argv[1])\n"
                               "print(signer['statement'](open(sys.argv[2], 'rb').read()[:int(sys.argv[3])]).hex())\n",
                               SignerScript(), path, std::to_string(length)});
  EXPECT_EQ(r.exitCode, 0) << r.output;
  // Drops the newline print adds, along with anything after it, leaving the bare hex digits for
  // the comparison.
  return r.output.substr(0, r.output.find('\n'));
}

TEST(ContentDigest, MatchesAnIndependentDigestAtChunkBoundaries) {
  ScratchDir dir;
  const uint64_t chunk = kDigestChunkSize;
  WriteFile(dir / "data", RandomBytes(static_cast<size_t>(3 * chunk + 4096), 5));
  const int fd = open((dir / "data").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  // The lengths lie on both sides of a chunk boundary, where an off-by-one would show, plus the
  // empty input. The last one stops 96 bytes before the end of the file, so the digest must go by
  // the length given and not by the end of the file.
  for (const uint64_t length : {uint64_t(0), uint64_t(1), chunk - 1, chunk, chunk + 1, 3 * chunk + 4000}) {
    const std::string expected = IndependentStatement(dir / "data", length);
    // The longest input has four chunks, so 16 threads also covers more threads than there is work
    // for. The result must not depend on how the chunks are shared out.
    for (const unsigned threads : {1u, 2u, 3u, 16u}) {
      uint8_t root[32];
      int error = 0;
      ASSERT_EQ(DigestContent(fd, length, threads, CStopQuery(), root, &error), EDigestEnd::kDone);
      uint8_t statement[kStatementSize];
      // The statement is what gets signed. It is built from the length as well as the root, so it
      // is compared whole and not just the root.
      MakeStatement(length, root, statement);
      EXPECT_EQ(Hex(statement, sizeof(statement)), expected) << length << " bytes, " << threads << " threads";
    }
  }
  uint8_t root[32];
  int error = 0;
  EXPECT_EQ(DigestContent(fd, 4 * chunk, 2, CStopQuery(), root, &error), EDigestEnd::kReadFailed)
      << "a file shorter than the length";
  // The query says stop from the first call, so the digest has to ask it even with a single thread
  // and a single chunk.
  EXPECT_EQ(DigestContent(fd, chunk, 1, [] { return true; }, root, &error), EDigestEnd::kStopped);
  close(fd);
}

TEST(Ed25519Keys, OpensslKeysReadAndWrittenTheSame) {
  ScratchDir dir;
  MakeOpensslKey(dir / "k");
  CPrivateKey key;
  std::string why;
  ASSERT_TRUE(ParsePrivateKeyPem(ReadFile(dir / "k"), key, why)) << why;
  // Writing the parsed key back gives openssl's file byte for byte, so keys can pass between the
  // two tools in either direction.
  EXPECT_EQ(PrivateKeyPem(key), ReadFile(dir / "k"));
  EXPECT_EQ(PublicKeyPem(key.Public()), ReadFile(dir / "k.pub"));
  CPublicKey pub;
  ASSERT_TRUE(ParsePublicKeyPem(ReadFile(dir / "k.pub"), pub, why)) << why;
  EXPECT_TRUE(pub == key.Public());
  EXPECT_EQ(Fingerprint(pub), IndependentFingerprint(dir / "k.pub"));

  // A signature openssl makes verifies here, and the other way round.
  const std::string message = "a message to sign";
  WriteFile(dir / "m", message);
  // -rawin hands openssl the message itself, not a digest of it, because Ed25519 hashes the
  // message as part of signing.
  ASSERT_EQ(sfxtest::Run({"openssl", "pkeyutl", "-sign", "-inkey", dir / "k", "-rawin", "-in", dir / "m", "-out", dir / "sig"}).exitCode, 0);
  const std::string sig = ReadFile(dir / "sig");
  // VerifySignature gets a bare pointer without a length, so the size must be right before the
  // bytes are passed on.
  ASSERT_EQ(sig.size(), kEd25519SignatureSize);
  const auto *m = reinterpret_cast<const uint8_t *>(message.data());
  EXPECT_TRUE(VerifySignature(pub, m, message.size(), reinterpret_cast<const uint8_t *>(sig.data())));
  EXPECT_FALSE(VerifySignature(pub, m, message.size() - 1, reinterpret_cast<const uint8_t *>(sig.data())));
  uint8_t ours[kEd25519SignatureSize];
  key.Sign(m, message.size(), ours);
  EXPECT_EQ(std::string(reinterpret_cast<char *>(ours), sizeof(ours)), sig) << "Ed25519 is deterministic";
}

TEST(Ed25519Keys, WhatIsNoEd25519KeyIsRefused) {
  ScratchDir dir;
  MakeOpensslKey(dir / "k");
  ASSERT_EQ(sfxtest::Run({"openssl", "genpkey", "-algorithm", "x25519", "-out", dir / "x"}).exitCode, 0);
  ASSERT_EQ(sfxtest::Run({"openssl", "pkey", "-in", dir / "x", "-pubout", "-out", dir / "x.pub"}).exitCode, 0);
  std::string corrupt = ReadFile(dir / "k");
  // The first line of the PEM takes 28 characters with its newline, so index 40 lies in the base64
  // body, where '!' is not a valid character. The label stays intact and the parser gets as far as
  // decoding.
  corrupt[40] = '!';
  // AsPrivate picks the parser, not the kind of key in Text: the mixed-up cases feed a good key to
  // the wrong parser and expect a message naming what it was given.
  struct Case {
    const char *Name;
    std::string Text;
    bool AsPrivate;
    const char *Why;
  } cases[] = {
      {"x25519 private key", ReadFile(dir / "x"), true, "not an Ed25519 private key"},
      {"x25519 public key", ReadFile(dir / "x.pub"), false, "not an Ed25519 public key"},
      {"public for private", ReadFile(dir / "k.pub"), true, "this is a public key"},
      {"private for public", ReadFile(dir / "k"), false, "this is a private key"},
      {"broken base64", corrupt, true, "not a PEM private key"},
      {"plain text", "hello\n", false, "not a PEM public key"},
  };
  for (const Case &c : cases) {
    std::string why;
    CPrivateKey key;
    CPublicKey pub;
    EXPECT_FALSE(c.AsPrivate ? ParsePrivateKeyPem(c.Text, key, why) : ParsePublicKeyPem(c.Text, pub, why)) << c.Name;
    EXPECT_NE(why.find(c.Why), std::string::npos) << c.Name << ": " << why;
  }
}

TEST(SignatureTrailer, ReadsWhatItWritesAndTellsDamage) {
  CSignatureTrailer trailer;
  // 1000 signed bytes and a 128-byte trailer make a file of 1128, the size passed to ReadTrailer
  // below. With 1129 the stored length no longer adds up.
  trailer.SignedLength = 1000;
  // Filler, neither a real key nor a real signature. ReadTrailer still calls the result well
  // formed, as it checks only the structure; the signature has to be verified separately.
  std::memset(trailer.PublicKey, 0x11, sizeof(trailer.PublicKey));
  std::memset(trailer.Signature, 0x22, sizeof(trailer.Signature));
  uint8_t bytes[kSignatureTrailerSize];
  WriteTrailer(trailer, bytes);
  CSignatureTrailer read;
  ASSERT_EQ(ReadTrailer(bytes, sizeof(bytes), 1128, read), ETrailerRead::kWellFormed);
  EXPECT_EQ(read.SignedLength, 1000u);
  EXPECT_EQ(std::memcmp(read.Signature, trailer.Signature, sizeof(read.Signature)), 0);
  EXPECT_EQ(ReadTrailer(bytes, sizeof(bytes), 1129, read), ETrailerRead::kDamaged) << "a length that does not fit";
  // The end magic decides whether there is a trailer at all, so damage there reads as absent. Once
  // it is found, a wrong value in another structural field reads as damaged.
  const struct {
    const char *Field;
    size_t At;
    ETrailerRead Read;
  } fields[] = {
      {"start magic", 3, ETrailerRead::kDamaged},   {"version", 9, ETrailerRead::kDamaged},
      {"size", 12, ETrailerRead::kDamaged},         {"signed length", 20, ETrailerRead::kDamaged},
      {"end magic", 124, ETrailerRead::kAbsent},
  };
  for (const auto &f : fields) {
    uint8_t changed[kSignatureTrailerSize];
    std::memcpy(changed, bytes, sizeof(changed));
    changed[f.At] ^= 0x40;
    EXPECT_EQ(ReadTrailer(changed, sizeof(changed), 1128, read), f.Read) << f.Field;
  }
  EXPECT_EQ(ReadTrailer(bytes + 1, sizeof(bytes) - 1, 1127, read), ETrailerRead::kAbsent) << "too short";
  // Any beginning of a trailer is recognized, from a single byte to all 128, which is what tells a
  // signed file that was cut short from an unsigned one. No bytes at all, checked last, don't
  // count.
  for (size_t kept = 1; kept <= kSignatureTrailerSize; kept++)
    EXPECT_TRUE(StartsLikeTrailer(bytes, kept)) << kept;
  EXPECT_FALSE(StartsLikeTrailer(bytes + 1, 10));
  EXPECT_FALSE(StartsLikeTrailer(bytes, 0));
}

}  // namespace
