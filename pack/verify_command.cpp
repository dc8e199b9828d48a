// trsfx-pack verify INSTALLER [--key KEY.pub]: checks the signature over
// every byte of the installer, as the stub does before it runs anything,
// and names the key; with --key only a signature by that key passes.
#include <cstdio>

#include "common/core_count.h"
#include "pack/arg_parser.h"
#include "pack/pack_error.h"
#include "pack/signed_installer.h"
#include "pack/signing_commands.h"

namespace {

const std::vector<COptionRule> kVerifyOptions = {
    {"key", 0, true, false},
    {"quiet", 'q', false, false},
};

}  // namespace

int RunVerify(const std::vector<std::string> &args) {
  const CParsedArgs a = ParseArgs(args, kVerifyOptions);
  if (a.Positional.size() != 1)
    ThrowPackError("verify: give one installer (trsfx-pack verify INSTALLER [--key KEY.pub])");
  CPublicKey wanted;
  if (a.Has("key"))
    wanted = LoadPublicKey(a.Get("key"));
  const CSignedInstallerFile file(a.Positional[0]);
  const CInstallerSignature &info = file.Info();
  const std::string &path = file.Path();
  // Both states are settled before any hashing. VerifyInstaller answers kBad for whatever is not
  // kSigned, so without these checks an unsigned file would be reported as damaged.
  if (info.State == ESignatureState::kUnsigned)
    ThrowPackError(path + " is not signed");
  if (info.State == ESignatureState::kDamaged)
    ThrowPackError(path + ": the file is damaged or was changed after it was signed (its signature is cut or altered)");
  const std::string fingerprint = Fingerprint(info.Key());
  int error = 0;
  switch (VerifyInstaller(file.Fd(), info, UsableCores(), CStopQuery(), &error)) {
    case EVerifyResult::kGood: break;
    case EVerifyResult::kReadFailed:
      // DigestContent leaves error at 0 when a read hits the end of the file before the expected
      // length; a failed read brings its errno instead.
      if (error == 0)
        ThrowPackError(path + " got shorter while it was checked");
      ThrowSystemError("cannot read " + path, error);
    case EVerifyResult::kBad:
    // The empty CStopQuery passed above cannot ask for a stop, so this case just completes the
    // switch.
    case EVerifyResult::kStopped:
      ThrowPackError(path + ": the file is damaged or was changed after it was signed (key " + fingerprint + ")");
  }
  // Compared after the signature has proved good, so the message names a key that really signed
  // these bytes. An altered file is reported as altered even when its key is also not the wanted
  // one.
  if (a.Has("key") && !(info.Key() == wanted))
    ThrowPackError(path + " is signed by key " + fingerprint + ", not by the key of " + a.Get("key") + " (" +
                   Fingerprint(wanted) + ")");
  // --quiet drops the success line alone; failures are still thrown.
  if (!a.Has("quiet"))
    std::printf("%s: good signature by key %s (%llu bytes)\n", path.c_str(), fingerprint.c_str(),
                static_cast<unsigned long long>(info.ContentSize));
  return 0;
}
