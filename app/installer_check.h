// The installer's own integrity, told before anything is run. At once:
// a damaged or cut signature, an archive that runs past the end of the
// file (a download cut short) and the machine's signing policy
// (app/trusted_keys.h). A signature is checked over the whole file on a
// thread of its own while the question is shown and the archive is
// extracted; a failure stops the extraction (RequestRunStop), and the
// program is never started before the check has passed.
#pragma once

#include <mutex>
#include <string>
#include <thread>

#include "app/integrity_gate.h"
#include "app/trusted_keys.h"
#include "common/strings.h"
#include "signing/installer_signature.h"

// Signed installers up to this size are checked before the question is
// asked, so that a damaged one is told instead of it.
constexpr uint64_t kCheckBeforeQuestionLimit = uint64_t(64) << 20;

class CInstallerCheck : public CIntegrityGate {
 public:
  // Looks at the own image (common/own_image.h), limits what the archive
  // reader sees of a signed one to the signed bytes, and starts the check.
  explicit CInstallerCheck(const std::string &trustedKeysDir = kTrustedKeysDir);
  ~CInstallerCheck() override;  // ends the check early when it still runs
  CInstallerCheck(const CInstallerCheck &) = delete;
  CInstallerCheck &operator=(const CInstallerCheck &) = delete;

  // Empty when the run may go on to the question; otherwise the message
  // that ends the run. Waits for the signature check of a small file.
  CStepResult BeforeQuestion() override;
  // Waits for the signature check. Empty when it passed or the installer
  // is unsigned; otherwise the message that ends the run.
  CStepResult BeforeProgram() override;

 private:
  void Verify();
  void Wait();

  UString problem_;         // known at once
  UString afterSignature_;  // told when the signature has passed
  CInstallerSignature info_;
  std::thread thread_;
  std::mutex lock_;
  bool passed_ = false;
  bool stopWanted_ = false;
};
