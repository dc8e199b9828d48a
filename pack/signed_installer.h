// An installer file as its signature sees it (signing/installer_signature.h):
// opened once, its end and archive looked at, and for list, test and
// extract shown to the archive reader without its signature trailer.
#pragma once

#include <string>

#include "signing/installer_signature.h"

class CSignedInstallerFile {
 public:
  // Throws CPackError when the file cannot be opened or read.
  explicit CSignedInstallerFile(const std::string &path, bool forWriting = false);
  ~CSignedInstallerFile();
  CSignedInstallerFile(const CSignedInstallerFile &) = delete;
  CSignedInstallerFile &operator=(const CSignedInstallerFile &) = delete;

  int Fd() const { return fd_; }
  const std::string &Path() const { return path_; }
  const CInstallerSignature &Info() const { return info_; }

  // From now on the archive reader, opening this path, sees only the
  // content before the trailer (extract/pinned_files.h). The file stays
  // open until the tool ends.
  void ShowContentOnly();

 private:
  std::string path_;
  int fd_ = -1;
  bool pinned_ = false;
  CInstallerSignature info_;
};

// Loads a private key file; throws CPackError naming the file and why.
CPrivateKey LoadPrivateKey(const std::string &path);
CPublicKey LoadPublicKey(const std::string &path);

// "unsigned", "signed by key FINGERPRINT" or "damaged signature", for messages.
std::string SignatureText(const CInstallerSignature &info);
