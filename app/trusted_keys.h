// A machine's signing policy: when /etc/tarvelle/trusted-keys holds public
// key files, installers run only when signed by one of those keys. The
// directory counts only when it and its files belong to root and no one
// else may write them; otherwise it is passed over with a note.
#pragma once

#include <string>
#include <vector>

#include "signing/ed25519_keys.h"

constexpr const char *kTrustedKeysDir = "/etc/tarvelle/trusted-keys";

struct CTrustPolicy {
  bool Active = false;             // the directory holds at least one file
  std::vector<CPublicKey> Keys;    // the keys read from it
  std::vector<std::string> Notes;  // one line each for standard error

  bool Trusts(const CPublicKey &key) const;
};

// Reads the directory. Every regular file in it whose name does not start
// with a dot is taken as a public key file (PEM, as trsfx-pack keygen and
// openssl write them); one that holds no key trusts nothing and is noted.
CTrustPolicy ReadTrustPolicy(const std::string &dir = kTrustedKeysDir);
