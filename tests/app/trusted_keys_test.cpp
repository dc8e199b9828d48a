// The machine's trusted-keys directory read from a test folder: which
// files count, which keys they give, and when the whole directory is
// passed over because someone other than root could change it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include "app/trusted_keys.h"
#include "tests/support/signing.h"
#include "tests/support/test_support.h"

namespace {

using namespace sfxtest;

constexpr uid_t kNobody = 65534;

// Takes the path of a PEM file, not the PEM text itself. A failed parse is reported with its
// reason but does not stop the test, so the caller then goes on with whatever the key holds.
CPublicKey KeyOf(const std::string &publicPem) {
  CPublicKey key;
  std::string why;
  EXPECT_TRUE(ParsePublicKeyPem(ReadFile(publicPem), key, why)) << why;
  return key;
}

// Matches a part of a note, so a test can name the file and the complaint without repeating the
// whole message.
bool HasNote(const CTrustPolicy &policy, const std::string &part) {
  for (const std::string &note : policy.Notes)
    if (note.find(part) != std::string::npos)
      return true;
  return false;
}

class TrustedKeys : public ::testing::Test {
 protected:
  void SetUp() override {
    // The skip returns from here, so neither the setup below nor the test body runs without root.
    if (geteuid() != 0)
      GTEST_SKIP() << "the directory must belong to root: run as root";
    MakeOpensslKey(dir_ / "a.key");
    MakeOpensslKey(dir_ / "b.key");
    MakeOpensslKey(dir_ / "other.key");
    MakeDirs(keys());
    // The exact mode is set here so that the umask has no say in it: the tests start from a
    // directory that only its owner can write.
    chmod(keys().c_str(), 0755);
  }
  std::string keys() const { return dir_ / "trusted"; }
  void AddKey(const std::string &name, const std::string &from, unsigned mode = 0644) const {
    WriteFile(keys() + "/" + name, ReadFile(from), mode);
    // Sets the mode exactly, since a umask may have narrowed the one given at creation.
    chmod((keys() + "/" + name).c_str(), mode);
  }
  ScratchDir dir_;
};

TEST_F(TrustedKeys, KeysAreReadFromRegularFilesOnly) {
  AddKey("a.pub", dir_ / "a.key.pub");
  // Neither the missing extension nor mode 0400 keeps this file from counting.
  AddKey("b", dir_ / "b.key.pub", 0400);
  AddKey(".hidden.pub", dir_ / "other.key.pub");
  MakeDirs(keys() + "/sub");
  ASSERT_EQ(symlink((dir_ / "other.key.pub").c_str(), (keys() + "/link.pub").c_str()), 0);
  const CTrustPolicy policy = ReadTrustPolicy(keys());
  EXPECT_TRUE(policy.Active);
  // Five entries lie in the directory, but only a.pub and b give keys. The hidden file and the
  // link both carry other.key, so one check below covers both.
  EXPECT_EQ(policy.Keys.size(), 2u);
  EXPECT_TRUE(policy.Trusts(KeyOf(dir_ / "a.key.pub")));
  EXPECT_TRUE(policy.Trusts(KeyOf(dir_ / "b.key.pub")));
  EXPECT_FALSE(policy.Trusts(KeyOf(dir_ / "other.key.pub"))) << "hidden files and links are not read";
  EXPECT_TRUE(policy.Notes.empty());
}

TEST_F(TrustedKeys, NoDirectoryOrAnEmptyOneIsNoPolicy) {
  const CTrustPolicy missing = ReadTrustPolicy(dir_ / "nothere");
  EXPECT_FALSE(missing.Active);
  EXPECT_TRUE(missing.Notes.empty());
  // SetUp has already made this directory, with nothing in it.
  const CTrustPolicy empty = ReadTrustPolicy(keys());
  EXPECT_FALSE(empty.Active);
  EXPECT_TRUE(empty.Notes.empty());
}

// A file that is no public key still makes the policy hold (it was put
// there to hold one): it trusts nothing, and is told.
TEST_F(TrustedKeys, AFileThatIsNoKeyTrustsNothing) {
  WriteFile(keys() + "/README", "keys of our vendors\n");
  AddKey("private.pem", dir_ / "a.key", 0600);
  const CTrustPolicy policy = ReadTrustPolicy(keys());
  EXPECT_TRUE(policy.Active);
  // Active with no keys is not the same as inactive: here no signer is accepted, whereas an
  // inactive policy makes no demand.
  EXPECT_TRUE(policy.Keys.empty());
  EXPECT_TRUE(HasNote(policy, keys() + "/README is not an Ed25519 public key")) << ::testing::PrintToString(policy.Notes);
  EXPECT_TRUE(HasNote(policy, keys() + "/private.pem is not an Ed25519 public key"));
}

TEST_F(TrustedKeys, ADirectoryOthersCanChangeIsIgnored) {
  struct Case {
    const char *Name;
    // An ASSERT inside one of these functions returns from that function only, not from the test.
    std::function<void()> Spoil;
    std::string Note;
  } cases[] = {
      {"directory writable by its group", [&] { chmod(keys().c_str(), 0775); }, "it must belong to root"},
      {"directory writable by all", [&] { chmod(keys().c_str(), 01777); }, "it must belong to root"},
      {"directory of another owner", [&] { ASSERT_EQ(chown(keys().c_str(), kNobody, kNobody), 0); },
       "it must belong to root"},
      {"key file writable by others", [&] { chmod((keys() + "/a.pub").c_str(), 0666); },
       "a.pub must belong to root"},
      {"key file of another owner", [&] { ASSERT_EQ(chown((keys() + "/a.pub").c_str(), kNobody, 0), 0); },
       "a.pub must belong to root"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.Name);
    // Each case starts from a fresh directory, because the one before left a changed mode or owner
    // behind.
    RemoveTree(keys());
    MakeDirs(keys());
    chmod(keys().c_str(), 0755);
    AddKey("a.pub", dir_ / "a.key.pub");
    // Shows that the policy held before the change, so its loss afterwards comes from Spoil alone.
    ASSERT_TRUE(ReadTrustPolicy(keys()).Active);
    c.Spoil();
    const CTrustPolicy policy = ReadTrustPolicy(keys());
    EXPECT_FALSE(policy.Active);
    // One bad key file discards the whole directory, even though the key in it is well formed.
    EXPECT_TRUE(policy.Keys.empty());
    ASSERT_EQ(policy.Notes.size(), 1u);
    EXPECT_EQ(policy.Notes[0].rfind("Warning: " + keys() + " is ignored: ", 0), 0u) << policy.Notes[0];
    EXPECT_NE(policy.Notes[0].find(c.Note), std::string::npos) << policy.Notes[0];
  }
}

}  // namespace
