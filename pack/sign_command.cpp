// trsfx-pack sign INSTALLER --key KEY: signs an installer made earlier
// (also one put together by hand), in place; a signature it carries is
// replaced. create --sign signs through SignWrittenInstaller.
#include <cstdio>

#include "common/core_count.h"
#include "pack/arg_parser.h"
#include "pack/pack_error.h"
#include "pack/signed_installer.h"
#include "pack/signing_commands.h"

namespace {

const std::vector<COptionRule> kSignOptions = {
    {"key", 0, true, false},
    {"quiet", 'q', false, false},
};

}  // namespace

// Both signing paths end here; the error code SignInstaller leaves behind becomes the system
// reason in the exception.
void SignWrittenInstaller(int fd, uint64_t contentSize, const CPrivateKey &key, const std::string &name) {
  int error = 0;
  if (!SignInstaller(fd, contentSize, key, UsableCores(), &error))
    ThrowSystemError("cannot sign " + name, error);
}

int RunSign(const std::vector<std::string> &args) {
  const CParsedArgs a = ParseArgs(args, kSignOptions);
  if (a.Positional.size() != 1)
    ThrowPackError("sign: give one installer (trsfx-pack sign INSTALLER --key KEY)");
  if (!a.Has("key"))
    ThrowPackError("sign: no key (--key KEY; trsfx-pack keygen makes one)");
  // Loaded before the installer is opened for writing, so a bad key file ends the command with the
  // installer untouched.
  const CPrivateKey key = LoadPrivateKey(a.Get("key"));
  CSignedInstallerFile file(a.Positional[0], true);
  const CInstallerSignature &info = file.Info();
  const std::string &path = file.Path();
  // The cut is suggested only when an archive was found and bytes follow it: an archive ending at
  // 5000 in a file of 5200 bytes gives "cut it to 5000 bytes".
  if (info.State == ESignatureState::kDamaged) {
    std::string hint;
    if (info.Archive.Found && info.Archive.End < info.FileSize)
      hint = " (cut it to " + std::to_string(info.Archive.End) + " bytes with truncate -s, then sign it again)";
    ThrowPackError(path + " ends with a damaged signature" + hint);
  }
  if (!info.Archive.Found)
    ThrowPackError(path + ": no archive found in the file: only an installer with its archive inside is signed");
  // Asked only once an archive is known to exist, since its end is needed for the message.
  if (info.ArchiveCut())
    ThrowPackError(path + ": the archive is cut: the file holds " + std::to_string(info.ContentSize) + " of its " +
                   std::to_string(info.Archive.End) + " bytes");
  // Passes the content size, not the file size, so an earlier signature's trailer is not counted
  // as content.
  SignWrittenInstaller(file.Fd(), info.ContentSize, key, path);
  // info still describes the file as it was opened, which is how "signed again" is told from
  // "signed".
  if (!a.Has("quiet"))
    std::printf("%s: %s with key %s\n", path.c_str(),
                info.State == ESignatureState::kSigned ? "signed again" : "signed", Fingerprint(key.Public()).c_str());
  return 0;
}
