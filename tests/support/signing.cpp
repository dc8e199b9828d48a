/*
 * Runs openssl and a Python script as child processes to make keys and to sign and check
 * installers. Making a key or signing records a test failure when a command fails, while the check
 * and the fingerprint return whatever the script printed.
 */
#include "tests/support/signing.h"

#include <gtest/gtest.h>

#include "tests/support/test_support.h"

namespace sfxtest {

namespace {

std::string Trimmed(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
    text.pop_back();
  return text;
}

}  // namespace

std::string SignerScript() { return SourceDir() + "/tests/support/ed25519_installer.py"; }

void MakeOpensslKey(const std::string &privatePath) {
  const ProcessResult key = Run({"openssl", "genpkey", "-algorithm", "ed25519", "-out", privatePath});
  // ASSERT_EQ leaves only this function, so after a failure no public key is written, yet the
  // calling test goes on.
  ASSERT_EQ(key.exitCode, 0) << key.output;
  const ProcessResult pub = Run({"openssl", "pkey", "-in", privatePath, "-pubout", "-out", privatePath + ".pub"});
  ASSERT_EQ(pub.exitCode, 0) << pub.output;
}

void SignIndependently(const std::string &installer, const std::string &privateKey) {
  const ProcessResult r = Run({SystemPython(), SignerScript(), "sign", privateKey, installer});
  ASSERT_EQ(r.exitCode, 0) << r.output;
}

std::string CheckIndependently(const std::string &installer) {
  return Trimmed(Run({SystemPython(), SignerScript(), "check", installer}).output);
}

std::string IndependentFingerprint(const std::string &publicKey) {
  return Trimmed(Run({SystemPython(), SignerScript(), "fingerprint", publicKey}).output);
}

}  // namespace sfxtest
