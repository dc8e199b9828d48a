// Signed installers from trsfx-pack: keys (its own and openssl's), signing
// at create time and afterwards, verify with and without a key, and the
// readers (list, test, extract, bsdtar, py7zr) that must look past the
// signature. Signatures are checked against an independent implementation
// (Python's hashlib and the openssl command, tests/support/signing.h).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "tests/pack/pack_test_util.h"
#include "tests/support/installer_builder.h"
#include "tests/support/signing.h"
#include "tests/support/test_support.h"

namespace {

using namespace sfxtest;
using namespace packtest;

// Part of the message verify prints both for a flipped byte and for a file that ends inside its
// trailer. A file without any trailer gets "is not signed" instead.
const char kDamaged[] = "damaged or was changed after it was signed";
// Create passes this as --title. The changed-byte test looks for its last occurrence to find the
// configuration, so the text must not turn up again further on in the installer.
const char kTitle[] = "A title found once in the installer";

bool Contains(const std::string &text, const std::string &part) { return text.find(part) != std::string::npos; }

// Permission bits including setuid, setgid and sticky. A file that can't be read by stat gives 0,
// which matches none of the expected modes, so a missing key file fails the check rather than
// passing it.
unsigned ModeOf(const std::string &path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// GoogleTest builds a new fixture object for each test, so every test starts with its own
// directory, payload and vendor key, and may sign or damage files in place without disturbing the
// others.
class PackSigning : public ::testing::Test {
 protected:
  // big.txt gets 60000 bytes, more than the 32k solid block Create asks for, so the archive isn't
  // made of a single piece. The key's public half lies beside it as vendor.key.pub, which the
  // tests pass to verify and fingerprint.
  void SetUp() override {
    MakePayload(payload(), 60000);
    MakeOpensslKey(vendorKey());
  }
  std::string payload() const { return dir_ / "payload"; }
  std::string vendorKey() const { return dir_ / "vendor.key"; }  // made by openssl
  std::string installer() const { return dir_ / "inst"; }
  // A fixed time for every entry: two runs give the same archive.
  ProcessResult Create(const std::string &out, const std::vector<std::string> &extra = {}) {
    std::vector<std::string> args = {"create", "-q", "-f", "-o", out, payload(), "--run", "setup",
                                     "--title", kTitle, "--mtime", "2024-01-31", "--solid-block", "32k"};
    // Options of a single test, such as --sign, come after the shared ones, so signed and unsigned
    // installers differ in nothing else and can be compared byte for byte.
    args.insert(args.end(), extra.begin(), extra.end());
    return RunPack(args);
  }
  ScratchDir dir_;
};

TEST_F(PackSigning, KeygenWritesAKeyPairOpensslReads) {
  const std::string key = dir_ / "tool.key";
  const ProcessResult made = RunPack({"keygen", "-o", key});
  ASSERT_EQ(made.exitCode, 0) << made.output;
  // The private key is for its owner alone, while the public one may be read by everybody. The
  // mode is checked again after the forced overwrite below, since replacing a file is a different
  // path from creating it.
  EXPECT_EQ(ModeOf(key), 0600u);
  EXPECT_EQ(ModeOf(key + ".pub"), 0644u);
  EXPECT_TRUE(Contains(made.output, "fingerprint: " + IndependentFingerprint(key + ".pub"))) << made.output;
  // openssl takes the private key and derives the very public key written.
  const ProcessResult derived = sfxtest::Run({"openssl", "pkey", "-in", key, "-pubout"});
  ASSERT_EQ(derived.exitCode, 0) << derived.output;
  // Equal as text, not just as keys: the PEM armour and line breaks have to match what openssl
  // prints.
  EXPECT_EQ(derived.output, ReadFile(key + ".pub"));

  // An existing key is not replaced without -f, as losing it would end the ability to sign with
  // it. The refusal has to leave the old bytes untouched, not merely report an error.
  const std::string before = ReadFile(key);
  const ProcessResult again = RunPack({"keygen", "-o", key});
  EXPECT_EQ(again.exitCode, 2);
  EXPECT_TRUE(Contains(again.output, "exists (use --force")) << again.output;
  EXPECT_EQ(ReadFile(key), before);
  ASSERT_EQ(RunPack({"keygen", "-f", "-o", key}).exitCode, 0);
  EXPECT_NE(ReadFile(key), before) << "every key is new";
  EXPECT_EQ(ModeOf(key), 0600u);
}

// The signature covers the installer as written: signing at create time,
// signing afterwards, signing again and the independent signer all give
// the same bytes, and another key replaces the signature.
TEST_F(PackSigning, SigningIsDeterministicAndReplacesTheSignature) {
  const std::string atCreate = dir_ / "signed-at-create";
  ASSERT_EQ(Create(atCreate, {"--sign", vendorKey()}).exitCode, 0);
  EXPECT_TRUE(Contains(CheckIndependently(atCreate), "good")) << CheckIndependently(atCreate);

  ASSERT_EQ(Create(installer()).exitCode, 0);
  const std::string unsigned_ = ReadFile(installer());
  // The signature is a trailer of 128 bytes appended to the installer. The size and offset sums in
  // the other tests rest on this number.
  EXPECT_EQ(ReadFile(atCreate).size(), unsigned_.size() + 128);
  const ProcessResult signedAfter = RunPack({"sign", installer(), "--key", vendorKey()});
  ASSERT_EQ(signedAfter.exitCode, 0) << signedAfter.output;
  EXPECT_EQ(ReadFile(installer()), ReadFile(atCreate));
  // The old trailer has to be taken off before signing. If it were signed as content, the file
  // would grow to the unsigned size plus 256 and the bytes would differ.
  ASSERT_EQ(RunPack({"sign", installer(), "--key", vendorKey()}).exitCode, 0);
  EXPECT_EQ(ReadFile(installer()), ReadFile(atCreate)) << "signing twice changes nothing";

  WriteFile(dir_ / "independent", unsigned_, 0755);
  SignIndependently(dir_ / "independent", vendorKey());
  EXPECT_EQ(ReadFile(dir_ / "independent"), ReadFile(atCreate));

  const std::string toolKey = dir_ / "tool.key";
  ASSERT_EQ(RunPack({"keygen", "-o", toolKey}).exitCode, 0);
  ASSERT_EQ(RunPack({"sign", installer(), "--key", toolKey}).exitCode, 0);
  EXPECT_EQ(ReadFile(installer()).size(), unsigned_.size() + 128);
  // Changing the key rewrites the trailer only: everything before it is still the unsigned
  // installer, byte for byte.
  EXPECT_EQ(ReadFile(installer()).substr(0, unsigned_.size()), unsigned_);
  const ProcessResult verified = RunPack({"verify", installer()});
  EXPECT_EQ(verified.exitCode, 0) << verified.output;
  EXPECT_TRUE(Contains(verified.output, IndependentFingerprint(toolKey + ".pub"))) << verified.output;
}

// An installer put together by hand (stub, block, an archive bsdtar made)
// is signed afterwards, and the stub runs it.
TEST_F(PackSigning, HandMadeInstallerIsSignedAndRuns) {
  MakeDirs(dir_ / "tree");
  WriteFile(dir_ / "tree/setup", RecorderScript(7), 0755);
  MakeArchiveBsdtar(dir_ / "a.7z", dir_ / "tree");
  WriteInstaller(installer(), {"RunProgram=\"setup\"", false, ReadFile(dir_ / "a.7z"), ""});
  ASSERT_EQ(RunPack({"sign", installer(), "--key", vendorKey()}).exitCode, 0);
  EXPECT_TRUE(Contains(CheckIndependently(installer()), "good"));
  MakeDirs(dir_ / "tmp");
  MakeDirs(dir_ / "rec");
  const ProcessResult run = RunInstaller(installer(), {"-s"}, dir_ / "tmp", dir_ / "rec");
  // The 7 is the exit code given to RecorderScript, so it shows that the stub got past the
  // trailer, unpacked the archive, ran setup and handed its result on.
  EXPECT_EQ(run.exitCode, 7) << run.output;
  EXPECT_TRUE(Exists(dir_ / "rec/args"));
}

// Without --key, verify accepts any intact signature and only names the key that made it. With
// --key, an intact signature by a different key fails too, and the message gives both fingerprints
// so that the user can tell them apart.
TEST_F(PackSigning, VerifyNamesTheKeyAndChecksItWhenGiven) {
  ASSERT_EQ(Create(installer(), {"--sign", vendorKey()}).exitCode, 0);
  ASSERT_EQ(Create(dir_ / "unsigned").exitCode, 0);
  const std::string toolKey = dir_ / "tool.key";
  ASSERT_EQ(RunPack({"keygen", "-o", toolKey}).exitCode, 0);
  const std::string fingerprint = IndependentFingerprint(vendorKey() + ".pub");
  struct Case {
    const char *Name;
    std::vector<std::string> Args;
    int ExitCode;
    std::string Says;
  } cases[] = {
      {"no key", {"verify", installer()}, 0, "good signature by key " + fingerprint},
      {"its key", {"verify", installer(), "--key", vendorKey() + ".pub"}, 0, "good signature by key " + fingerprint},
      {"another key", {"verify", installer(), "--key", toolKey + ".pub"}, 2,
       "is signed by key " + fingerprint + ", not by the key of " + toolKey + ".pub (" +
           IndependentFingerprint(toolKey + ".pub") + ")"},
      {"a private key for --key", {"verify", installer(), "--key", toolKey}, 2, "this is a private key"},
      {"unsigned", {"verify", dir_ / "unsigned"}, 2, "is not signed"},
  };
  for (const Case &c : cases) {
    const ProcessResult r = RunPack(c.Args);
    EXPECT_EQ(r.exitCode, c.ExitCode) << c.Name << ": " << r.output;
    EXPECT_TRUE(Contains(r.output, c.Says)) << c.Name << ": " << r.output;
  }
}

// One byte changed anywhere (the stub, the configuration, the archive's
// start, middle and end, the signature trailer's every field) or the file
// cut: verify and test refuse it, as does the independent check.
TEST_F(PackSigning, EveryChangedByteAndEveryCutIsRefused) {
  ASSERT_EQ(Create(installer(), {"--sign", vendorKey()}).exitCode, 0);
  const std::string good = ReadFile(installer());
  const uint64_t archive = ArchiveOffset(installer());
  // End of the signed bytes and start of the trailer. The trailer offsets in the table below count
  // from here, the archive ones from the archive's first byte.
  const uint64_t content = good.size() - 128;
  const size_t config = good.rfind(kTitle);
  ASSERT_NE(config, std::string::npos);
  // Each entry hits a different part. With the archive at 200000 and content at 1000000, for
  // example, "archive middle" is 200000 + 800000 / 2 = 600000, and "archive end" is 999999, the
  // last byte the signature covers.
  const struct {
    const char *Name;
    uint64_t At;
  } regions[] = {
      {"stub", 4096},
      {"configuration", config + 3},
      {"archive signature", archive + 1},
      {"archive start header", archive + 20},
      {"archive middle", archive + (content - archive) / 2},
      {"archive end", content - 1},
      {"trailer start magic", content + 2},
      {"trailer version", content + 8},
      {"trailer signed length", content + 16},
      {"trailer public key", content + 30},
      {"trailer signature", content + 100},
      {"trailer end magic", content + 125},
  };
  for (const auto &region : regions) {
    std::string bytes = good;
    // An exclusive or with a nonzero mask can't leave the byte as it was. In the title it turns
    // the "i" at index 3 into "m", giving "A tmtle": still a readable configuration, so only the
    // signature can give the change away.
    bytes[region.At] ^= 0x04;
    WriteFile(dir_ / "changed", bytes, 0755);
    const ProcessResult verify = RunPack({"verify", dir_ / "changed"});
    EXPECT_EQ(verify.exitCode, 2) << region.Name << ": " << verify.output;
    // This holds for the end magic as well, although ReadTrailer alone calls such a trailer
    // absent. Verify must not mistake a signed file with a broken last field for an unsigned one.
    EXPECT_TRUE(Contains(verify.output, kDamaged)) << region.Name << ": " << verify.output;
    EXPECT_EQ(RunPack({"test", "-q", dir_ / "changed"}).exitCode, 2) << region.Name;
    EXPECT_TRUE(Contains(CheckIndependently(dir_ / "changed"), "bad")) << region.Name;
  }
  // Cut within the trailer: a damaged signature; cut off whole: unsigned.
  for (const size_t cut : {1, 8, 100, 127, 128, 129, 5000}) {
    WriteFile(dir_ / "cut", good.substr(0, good.size() - cut), 0755);
    const ProcessResult verify = RunPack({"verify", dir_ / "cut"});
    EXPECT_EQ(verify.exitCode, 2) << "cut " << cut << ": " << verify.output;
    // A cut of 127 leaves one trailer byte, which still counts as a damaged signature. A cut of
    // 128 leaves exactly the unsigned installer, and 129 also takes the archive's last byte, yet
    // both are reported as unsigned.
    EXPECT_TRUE(Contains(verify.output, cut < 128 ? kDamaged : "is not signed")) << "cut " << cut << ": " << verify.output;
  }
}

// list, test and extract read the archive as if the signature were not
// there (no "data after the end"), and show the signature; bsdtar and
// py7zr read the archive cut out of a signed installer, trailer and all.
TEST_F(PackSigning, ReadersLookPastTheSignature) {
  ASSERT_EQ(Create(installer(), {"--sign", vendorKey()}).exitCode, 0);
  const std::string fingerprint = IndependentFingerprint(vendorKey() + ".pub");
  const ProcessResult list = RunPack({"list", installer()});
  ASSERT_EQ(list.exitCode, 0) << list.output;
  EXPECT_TRUE(Contains(list.output, "Signature: signed by key " + fingerprint)) << list.output;
  const ProcessResult json = RunPack({"list", "--json", installer()});
  EXPECT_TRUE(Contains(json.output, "\"signature\": {\"fingerprint\": \"" + fingerprint + "\"")) << json.output;
  const ProcessResult test = RunPack({"test", installer()});
  EXPECT_EQ(test.exitCode, 0) << test.output;
  EXPECT_FALSE(Contains(test.output, "not at the end")) << test.output;
  const ProcessResult extract = RunPack({"extract", "-q", installer(), dir_ / "x"});
  ASSERT_EQ(extract.exitCode, 0) << extract.output;
  // With -q, extract prints nothing on success, so even a mere warning about the bytes behind the
  // archive would show up here.
  EXPECT_EQ(extract.output, "");
  // Modes and times stay out of the comparison: Create gave every entry the --mtime date, while
  // the payload on disk has a different time for each.
  EXPECT_EQ(DescribeTree(dir_ / "x", false), DescribeTree(payload(), false));

  // The slice runs to the end of the installer, so the other readers get the archive with the 128
  // trailer bytes still behind it.
  SliceArchive(installer(), dir_ / "a.7z");
  ASSERT_EQ(ExtractBsdtar(dir_ / "a.7z", dir_ / "bsdtar"), 0);
  EXPECT_EQ(DescribeTree(dir_ / "bsdtar", false), DescribeTree(payload(), false));
  const ProcessResult py = sfxtest::Run({SystemPython(), "-c",
                                "import py7zr,sys\n"
                                "with py7zr.SevenZipFile(sys.argv[1]) as a:\n"
                                "    a.extractall(sys.argv[2])\n",
                                dir_ / "a.7z", dir_ / "py7zr"});
  ASSERT_EQ(py.exitCode, 0) << py.output;
  EXPECT_EQ(DescribeTree(dir_ / "py7zr", false), DescribeTree(payload(), false));
}

TEST_F(PackSigning, WhatCannotBeSignedIsRefused) {
  ASSERT_EQ(Create(installer()).exitCode, 0);
  const std::string good = ReadFile(installer());
  ASSERT_EQ(RunPack({"sign", installer(), "--key", vendorKey()}).exitCode, 0);
  std::string damaged = ReadFile(installer());
  // good is the unsigned file, so its size is where the trailer starts. Signing refuses such a
  // file instead of replacing the trailer, since it can't tell where the content ends.
  damaged[good.size() + 8] ^= 1;  // the trailer's version
  WriteFile(dir_ / "damaged", damaged, 0755);
  WriteFile(dir_ / "cut", good.substr(0, good.size() - 10), 0755);
  WriteFile(dir_ / "no-archive", ReadFile(StubPath()) + ";!@Install@!UTF-8!RunProgram=\"setup\";!@InstallEnd@!", 0755);
  const std::string x25519 = dir_ / "x25519.key";
  ASSERT_EQ(sfxtest::Run({"openssl", "genpkey", "-algorithm", "x25519", "-out", x25519}).exitCode, 0);
  const std::string encrypted = dir_ / "encrypted.key";
  ASSERT_EQ(sfxtest::Run({"openssl", "pkey", "-in", vendorKey(), "-aes256", "-passout", "pass:pw", "-out", encrypted}).exitCode, 0);
  // The bad keys are paired with the cut installer on purpose. It would be refused for itself, so
  // getting the key's message shows that the key is read before the installer is looked at.
  struct Case {
    const char *Name;
    std::string Installer, Key, Says;
  } cases[] = {
      {"damaged signature", dir_ / "damaged", vendorKey(), "ends with a damaged signature"},
      {"cut archive", dir_ / "cut", vendorKey(), "the archive is cut"},
      {"no archive", dir_ / "no-archive", vendorKey(), "no archive found"},
      {"public key", dir_ / "cut", vendorKey() + ".pub", "this is a public key, not a private one"},
      {"x25519 key", dir_ / "cut", x25519, "not an Ed25519 private key"},
      {"encrypted key", dir_ / "cut", encrypted, "the key is encrypted"},
      {"missing key", dir_ / "cut", dir_ / "nothere", "cannot open"},
  };
  for (const Case &c : cases) {
    const std::string before = ReadFile(c.Installer);
    const ProcessResult r = RunPack({"sign", c.Installer, "--key", c.Key});
    EXPECT_EQ(r.exitCode, 2) << c.Name << ": " << r.output;
    EXPECT_TRUE(Contains(r.output, c.Says)) << c.Name << ": " << r.output;
    // Signing works in place, so a refusal must come before the first write to the installer.
    EXPECT_EQ(ReadFile(c.Installer), before) << c.Name << ": the file is left as it was";
  }
  const ProcessResult create = Create(dir_ / "new", {"--sign", x25519});
  EXPECT_EQ(create.exitCode, 2) << create.output;
  EXPECT_FALSE(Exists(dir_ / "new")) << "a bad key is found before anything is written";
}

}  // namespace
