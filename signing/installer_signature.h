// A signed installer as a file: where its archive lies, what its end says
// about a signature, checking that signature and writing one. Everything
// is read through an open descriptor with positioned reads.
#pragma once

#include <cstdint>

#include "signing/content_digest.h"
#include "signing/ed25519_keys.h"
#include "signing/signature_trailer.h"

// The 7z archive inside an installer: its start header and the end that
// header gives (start + 32 + next-header offset + next-header size).
struct CArchiveExtent {
  bool Found = false;
  uint64_t Start = 0;
  uint64_t End = 0;
};

enum class ESignatureState {
  kUnsigned,
  kSigned,   // a well-formed trailer (whether it is right is VerifyInstaller's to say)
  kDamaged,  // the file ends with a trailer that does not fit, or with a cut one
};

struct CInstallerSignature {
  ESignatureState State = ESignatureState::kUnsigned;
  uint64_t FileSize = 0;
  // The bytes before the trailer: what the signature covers and all an
  // archive reader is shown (the whole file when unsigned).
  uint64_t ContentSize = 0;
  CSignatureTrailer Trailer;
  CArchiveExtent Archive;  // searched for in the content only

  CPublicKey Key() const;
  // The content holds less than its archive claims: a cut file.
  bool ArchiveCut() const { return Archive.Found && Archive.End > ContentSize; }
};

// Looks at the file's end and its archive, which is searched for from
// archiveSearchFrom on (the stub: the end of its program image). False,
// with errno in *error, when the file cannot be read.
bool InspectInstaller(int fd, uint64_t archiveSearchFrom, CInstallerSignature &info, int *error);

enum class EVerifyResult {
  kGood,
  kBad,         // the signature does not fit the content and key
  kReadFailed,  // errno in *error
  kStopped,
};

// Checks a kSigned installer's signature over its content, hashing on up
// to `threads` threads; stopWanted (may be empty) ends it early.
EVerifyResult VerifyInstaller(int fd, const CInstallerSignature &info, unsigned threads,
                              const CStopQuery &stopWanted, int *error);

// Signs the first contentSize bytes of the file and writes the trailer
// right after them; the file then ends with it (an old trailer there is
// replaced). The same content and key always give the same bytes. False,
// with errno in *error, on a read or write failure.
bool SignInstaller(int fd, uint64_t contentSize, const CPrivateKey &key, unsigned threads, int *error);
