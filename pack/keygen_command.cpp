// trsfx-pack keygen -o KEY: a new Ed25519 signing key, KEY (private, mode
// 0600) and KEY.pub (public), both PEM text as OpenSSL writes them.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "common/wipe.h"
#include "pack/arg_parser.h"
#include "pack/file_util.h"
#include "pack/pack_error.h"
#include "pack/signing_commands.h"
#include "signing/ed25519_keys.h"

namespace {

// Output carries a value that RunKeygen reads with Get; force is only tested for presence.
const std::vector<COptionRule> kKeygenOptions = {
    {"output", 'o', true, false},
    {"force", 'f', false, false},
};

// Writes text to path through a temporary file beside it, renamed into
// place once complete (mode given before anything is written).
void WriteKeyFile(const std::string &path, std::string text, mode_t mode) {
  // The dot goes after the last slash: "keys/my" gives "keys/.my.tmpXXXXXX" and "my" gives
  // ".my.tmpXXXXXX". Staying in the same directory keeps the later rename within one file system.
  std::string name = path;
  const size_t slash = name.rfind('/');
  name.insert(slash == std::string::npos ? 0 : slash + 1, ".");
  std::string temp = name + ".tmpXXXXXX";
  const int fd = mkostemp(&temp[0], O_CLOEXEC);
  if (fd < 0)
    ThrowSystemError("cannot create a file in " + DirectoryOf(path), errno);
  try {
    // fchmod ignores the umask, so the public key gets exactly 0644.
    if (fchmod(fd, mode) != 0)
      ThrowSystemError("cannot set the mode of " + path, errno);
    WriteAll(fd, text.data(), text.size(), path);
    // Flushed before the rename, so that the final name is not given to data still waiting to be
    // written.
    if (fsync(fd) != 0)
      ThrowSystemError("cannot write " + path, errno);
    if (rename(temp.c_str(), path.c_str()) != 0)
      ThrowSystemError("cannot write " + path, errno);
  } catch (...) {
    // The error text was built from errno before the throw, so this cleanup cannot change the
    // reason reported.
    WipeString(text);
    close(fd);
    unlink(temp.c_str());
    throw;
  }
  WipeString(text);
  close(fd);
}

}  // namespace

int RunKeygen(const std::vector<std::string> &args) {
  const CParsedArgs a = ParseArgs(args, kKeygenOptions);
  if (!a.Positional.empty())
    ThrowPackError("keygen: unexpected argument " + a.Positional[0] + " (trsfx-pack keygen -o KEY)");
  if (!a.Has("output"))
    ThrowPackError("keygen: no output file (-o KEY)");
  const std::string privatePath = a.Get("output");
  const std::string publicPath = privatePath + ".pub";
  // Both names are checked before a key is made, so a refusal leaves neither file touched. lstat
  // does not follow links, so a dangling link counts as existing; a directory is refused even with
  // --force.
  for (const std::string &path : {privatePath, publicPath}) {
    struct stat st;
    if (lstat(path.c_str(), &st) == 0 && (S_ISDIR(st.st_mode) || !a.Has("force")))
      ThrowPackError(path + (S_ISDIR(st.st_mode) ? " is a directory" : " exists (use --force to replace it)"));
  }
  CPrivateKey key;
  std::string why;
  if (!GenerateKey(key, why))
    ThrowPackError(why);
  // Each file is replaced whole, but the two are separate steps: the private key is already in
  // place when the public one is written.
  WriteKeyFile(privatePath, PrivateKeyPem(key), 0600);
  WriteKeyFile(publicPath, PublicKeyPem(key.Public()), 0644);
  std::printf("private key: %s (keep it secret)\npublic key: %s\nfingerprint: %s\n", privatePath.c_str(),
              publicPath.c_str(), Fingerprint(key.Public()).c_str());
  return 0;
}
