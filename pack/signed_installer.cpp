/*
 * Opens an installer once and inspects its signature and archive through that descriptor. For a
 * signed file, ShowContentOnly registers the descriptor under the file's path, so that later opens
 * by path find the content without the trailer. The key loaders turn parse failures into errors
 * that name the file.
 */
#include "pack/signed_installer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "common/read_exact.h"
#include "common/utf8.h"
#include "common/wipe.h"
#include "extract/file_names.h"
#include "extract/file_system.h"
#include "extract/pinned_files.h"
#include "pack/file_util.h"
#include "pack/installer_reader.h"
#include "pack/pack_error.h"

namespace {

// Where the archive search starts: after a 64-bit ELF program's image (no
// archive can start inside the stub), else at the start of the file.
uint64_t ArchiveSearchStart(int fd) {
  uint8_t header[64];
  // Byte 4 being 2 means 64-bit, byte 5 being 1 means little-endian. Another kind of file, or one
  // shorter than the 64-byte header, is searched from its start.
  if (!ReadExactAt(fd, header, sizeof(header), 0) || header[0] != 0x7F || header[1] != 'E' || header[2] != 'L' ||
      header[3] != 'F' || header[4] != 2 || header[5] != 1)
    return 0;
  // Reads a little-endian number from its last byte down: bytes 34 12 give 0x1234.
  auto le = [&](unsigned at, unsigned size) {
    uint64_t v = 0;
    for (unsigned i = size; i-- > 0;)
      v = (v << 8) | header[at + i];
    return v;
  };
  // The end of the section header table: its offset plus entry size times entry count. Offset
  // 10000 with 30 entries of 64 bytes gives 11920.
  return le(40, 8) + le(58, 2) * le(60, 2);
}

}  // namespace

CSignedInstallerFile::CSignedInstallerFile(const std::string &path, bool forWriting) : path_(path) {
  fd_ = open(path.c_str(), (forWriting ? O_RDWR : O_RDONLY) | O_CLOEXEC);
  if (fd_ < 0)
    ThrowSystemError("cannot open " + path, errno);
  struct stat st;
  if (fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
    // The destructor does not run when the constructor throws, so each failure from here on closes
    // the descriptor itself.
    close(fd_);
    ThrowPackError(path + " is not a regular file");
  }
  int error = 0;
  if (!InspectInstaller(fd_, ArchiveSearchStart(fd_), info_, &error)) {
    close(fd_);
    ThrowSystemError("cannot read " + path, error);
  }
}

CSignedInstallerFile::~CSignedInstallerFile() {
  // A pinned descriptor is still needed by later opens of the path, so it stays open.
  if (!pinned_)
    close(fd_);
}

void CSignedInstallerFile::ShowContentOnly() {
  if (pinned_ || info_.State != ESignatureState::kSigned)
    return;
  // Under the path as given and as the archive opening spells it.
  const UString wide = Utf8ToWideOrBytes(path_);
  PinFile(wide, fd_);
  UString full;
  if (NWindows::NFile::FullPathOf(wide, full) && full != wide)
    PinFile(full, fd_);
  LimitPinnedFile(fd_, info_.ContentSize);
  pinned_ = true;
}

CPrivateKey LoadPrivateKey(const std::string &path) {
  std::string text = ReadWholeFile(path);
  CPrivateKey key;
  std::string why;
  const bool parsed = ParsePrivateKeyPem(text, key, why);
  // Wiped before the result is looked at, so the key text is also cleared when parsing failed.
  WipeString(text);
  if (!parsed)
    ThrowPackError(path + ": " + why);
  return key;
}

CPublicKey LoadPublicKey(const std::string &path) {
  const std::string text = ReadWholeFile(path);
  CPublicKey key;
  std::string why;
  if (!ParsePublicKeyPem(text, key, why))
    ThrowPackError(path + ": " + why);
  return key;
}

std::string SignatureText(const CInstallerSignature &info) {
  switch (info.State) {
    case ESignatureState::kSigned: return "signed by key " + Fingerprint(info.Key());
    case ESignatureState::kDamaged: return "damaged signature";
    case ESignatureState::kUnsigned: break;
  }
  return "unsigned";
}
