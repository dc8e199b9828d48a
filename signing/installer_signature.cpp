/*
 * Reads, checks and writes the signature trailer at the end of an installer. InspectInstaller
 * comes first: it classifies the trailer, sets ContentSize and locates the archive inside the
 * content. VerifyInstaller then relies on that result, hashes the content and checks the signature
 * over the rebuilt statement. SignInstaller builds the same statement, signs it and writes the
 * trailer behind the content. Positioned reads and writes leave the descriptor's file offset
 * alone.
 */
#include "signing/installer_signature.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "common/read_exact.h"
#include "common/unknown.h"
#include "engine/sevenz/signature.h"
#include "signing/content_digest.h"

using NEngine::NSevenZip::kStartHeaderSize;

namespace {

// The reader's limit: an archive starts within this many bytes of the search start.
constexpr uint64_t kMaxArchiveStart = uint64_t(1) << 30;

// The bytes [begin, end) of an open file as a stream, for the start header search.
class CDescriptorRange : public IInStream, public CMyUnknownImp {
 public:
  Z7_COM_UNKNOWN_IMP_1(IInStream)
  CDescriptorRange(int fd, uint64_t begin, uint64_t end) : fd_(fd), begin_(begin), size_(end - begin) {}

  // Reading at or past the end returns S_OK with zero bytes, which is how the stream signals its
  // end. A read may also return less than asked for; processedSize tells how much.
  HRESULT Read(void *data, uint32_t size, uint32_t *processedSize) override {
    if (processedSize)
      *processedSize = 0;
    if (pos_ >= size_)
      return S_OK;
    const size_t want = static_cast<size_t>(std::min<uint64_t>(size, size_ - pos_));
    ssize_t n;
    do {
      n = pread(fd_, data, want, static_cast<off_t>(begin_ + pos_));
    } while (n < 0 && errno == EINTR);
    if (n < 0)
      return E_FAIL;
    pos_ += static_cast<uint64_t>(n);
    if (processedSize)
      *processedSize = static_cast<uint32_t>(n);
    return S_OK;
  }
  // Positions count from begin_, not from the start of the file. Origin 0 is the start, 1 the
  // current position and 2 the end. A position past the end is accepted, and Read then yields
  // nothing.
  HRESULT Seek(int64_t offset, uint32_t origin, uint64_t *newPosition) override {
    const int64_t base = origin == 0 ? 0 : origin == 1 ? static_cast<int64_t>(pos_) : static_cast<int64_t>(size_);
    if (origin > 2 || base + offset < 0)
      return E_INVALIDARG;
    pos_ = static_cast<uint64_t>(base + offset);
    if (newPosition)
      *newPosition = pos_;
    return S_OK;
  }

 private:
  // Borrowed from the caller; this class does not close it.
  int fd_;
  uint64_t begin_;
  uint64_t size_;
  uint64_t pos_ = 0;
};

CArchiveExtent FindArchiveExtent(int fd, uint64_t from, uint64_t end) {
  CArchiveExtent extent;
  if (from >= end)
    return extent;
  CMyComPtr<IInStream> range(new CDescriptorRange(fd, from, end));
  uint64_t start = 0;
  if (NEngine::NSevenZip::FindArchiveStart(range, end - from, kMaxArchiveStart, &start) != S_OK)
    return extent;
  uint8_t header[kStartHeaderSize];
  if (!ReadExactAt(fd, header, sizeof(header), from + start))
    return extent;
  const NEngine::NSevenZip::CStartHeader h = NEngine::NSevenZip::ParseStartHeader(header);
  // Set once the whole start header has been read. A failed search or read leaves Found false, and
  // InspectInstaller does not treat that as an error.
  extent.Found = true;
  extent.Start = from + start;
  // Sizes beyond any file end the archive "after" every file (a cut file).
  const uint64_t limit = UINT64_MAX - extent.Start - kStartHeaderSize;
  // Compares against what is left instead of adding first, since the sum could wrap. With Start
  // 100, offset 500 and size 20, End is 100 + 32 + 500 + 20 = 652.
  extent.End = h.NextHeaderOffset > limit || h.NextHeaderSize > limit - h.NextHeaderOffset
                   ? UINT64_MAX
                   : extent.Start + kStartHeaderSize + h.NextHeaderOffset + h.NextHeaderSize;
  return extent;
}

// Turns errno into the caller's error. A file that ends too soon may leave errno at 0, and EIO
// then keeps the failure from looking like success.
bool Fail(int *error) {
  if (error)
    *error = errno != 0 ? errno : EIO;
  return false;
}

}  // namespace

// This is the key the trailer itself carries. A good signature by it does not say whose key it is;
// RunVerify compares it with the wanted key when one is given.
CPublicKey CInstallerSignature::Key() const {
  CPublicKey key;
  std::memcpy(key.Bytes, Trailer.PublicKey, sizeof(key.Bytes));
  return key;
}

bool InspectInstaller(int fd, uint64_t archiveSearchFrom, CInstallerSignature &info, int *error) {
  info = CInstallerSignature();
  struct stat st;
  errno = 0;
  if (fstat(fd, &st) != 0)
    return Fail(error);
  info.FileSize = static_cast<uint64_t>(st.st_size);
  info.ContentSize = info.FileSize;
  uint8_t last[kSignatureTrailerSize];
  // A file smaller than a trailer is read whole, and ReadTrailer is told how many bytes there are.
  const size_t lastSize = static_cast<size_t>(std::min<uint64_t>(sizeof(last), info.FileSize));
  if (!ReadExactAt(fd, last, lastSize, info.FileSize - lastSize))
    return Fail(error);
  switch (ReadTrailer(last, lastSize, info.FileSize, info.Trailer)) {
    case ETrailerRead::kWellFormed:
      info.State = ESignatureState::kSigned;
      info.ContentSize = info.Trailer.SignedLength;
      break;
    case ETrailerRead::kDamaged:
      info.State = ESignatureState::kDamaged;
      break;
    case ETrailerRead::kAbsent:
      break;
  }
  // For a signed file the search stops where the trailer begins, because ContentSize was just
  // reduced to the signed length.
  info.Archive = FindArchiveExtent(fd, archiveSearchFrom, info.ContentSize);
  // Without a trailer at the end, what follows the archive may still be
  // one: cut short, or with its end magic damaged.
  if (info.State == ESignatureState::kUnsigned && info.Archive.Found && info.Archive.End < info.FileSize) {
    uint8_t after[kTrailerMagicSize];
    const size_t n = static_cast<size_t>(std::min<uint64_t>(sizeof(after), info.FileSize - info.Archive.End));
    if (!ReadExactAt(fd, after, n, info.Archive.End))
      return Fail(error);
    if (StartsLikeTrailer(after, n))
      info.State = ESignatureState::kDamaged;
  }
  return true;
}

EVerifyResult VerifyInstaller(int fd, const CInstallerSignature &info, unsigned threads,
                              const CStopQuery &stopWanted, int *error) {
  // ContentSize and the trailer describe a signature in the kSigned state alone, so other states
  // are refused before hashing.
  if (info.State != ESignatureState::kSigned)
    return EVerifyResult::kBad;
  uint8_t root[32];
  switch (DigestContent(fd, info.ContentSize, threads, stopWanted, root, error)) {
    case EDigestEnd::kDone: break;
    case EDigestEnd::kReadFailed: return EVerifyResult::kReadFailed;
    case EDigestEnd::kStopped: return EVerifyResult::kStopped;
  }
  uint8_t statement[kStatementSize];
  // Built from the file's own hash and length, so a change to either gives a different statement
  // and the signature no longer fits.
  MakeStatement(info.ContentSize, root, statement);
  return VerifySignature(info.Key(), statement, sizeof(statement), info.Trailer.Signature) ? EVerifyResult::kGood
                                                                                           : EVerifyResult::kBad;
}

bool SignInstaller(int fd, uint64_t contentSize, const CPrivateKey &key, unsigned threads, int *error) {
  uint8_t root[32];
  // Hashing finishes before the first write, so a read failure leaves the file as it was.
  if (DigestContent(fd, contentSize, threads, CStopQuery(), root, error) != EDigestEnd::kDone) {
    if (error && *error == 0)
      *error = EIO;  // the file ended before contentSize
    return false;
  }
  uint8_t statement[kStatementSize];
  MakeStatement(contentSize, root, statement);
  CSignatureTrailer trailer;
  trailer.SignedLength = contentSize;
  std::memcpy(trailer.PublicKey, key.Public().Bytes, sizeof(trailer.PublicKey));
  key.Sign(statement, sizeof(statement), trailer.Signature);
  uint8_t bytes[kSignatureTrailerSize];
  WriteTrailer(trailer, bytes);
  size_t done = 0;
  errno = 0;
  while (done < sizeof(bytes)) {
    // Writing starts at contentSize, so the bytes just hashed are not touched. A short write
    // continues from done.
    const ssize_t n = pwrite(fd, bytes + done, sizeof(bytes) - done, static_cast<off_t>(contentSize + done));
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      return Fail(error);
    done += static_cast<size_t>(n);
  }
  // Cuts off whatever an older, longer ending left behind, as the trailer must be the last thing
  // in the file for InspectInstaller to find it.
  if (ftruncate(fd, static_cast<off_t>(contentSize + sizeof(bytes))) != 0)
    return Fail(error);
  return true;
}
