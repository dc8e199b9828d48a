// Signed installers made and checked without the project's code: keys
// from `openssl genpkey`, signatures from ed25519_installer.py (Python's
// hashlib and the openssl command).
#pragma once

#include <string>

namespace sfxtest {

std::string SignerScript();

// A new Ed25519 key: the private key at privatePath and its public half
// at privatePath + ".pub", both PEM as openssl writes them.
void MakeOpensslKey(const std::string &privatePath);
// Signs the installer in place (a signature at its end is replaced).
void SignIndependently(const std::string &installer, const std::string &privateKey);
// "good <key in hex>" or "bad <reason>".
std::string CheckIndependently(const std::string &installer);
// The key's fingerprint as the project shows it ("1f0c-9a3e-...").
std::string IndependentFingerprint(const std::string &publicKey);

}  // namespace sfxtest
