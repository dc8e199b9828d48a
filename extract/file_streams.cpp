// Stream faces over the file handles, as the 7z engine reads and writes them.
#include "extract/file_streams.h"

#include <unistd.h>

#include <cerrno>

namespace {

void Report(uint32_t *processedSize, uint32_t value) {
  if (processedSize)
    *processedSize = value;
}

// Shared by both file streams. A bad origin gets its own result code before the file is touched;
// any other failure is E_FAIL, and newPosition is then left unwritten.
HRESULT SeekFile(NWindows::NFile::NIO::CFileBase &file, int64_t offset, uint32_t seekOrigin,
                 uint64_t *newPosition) {
  if (seekOrigin > 2)
    return STG_E_INVALIDFUNCTION;
  uint64_t pos = 0;
  if (!file.Seek(offset, seekOrigin, pos))
    return E_FAIL;
  if (newPosition)
    *newPosition = pos;
  return S_OK;
}

}  // namespace

bool CInFileStream::Open(const UString &path) { return File.Open(path, ignoreLinks_); }

HRESULT CInFileStream::Read(void *data, uint32_t size, uint32_t *processedSize) {
  uint32_t processed = 0;
  const bool ok = File.Read(data, size, processed);
  Report(processedSize, processed);
  return ok ? S_OK : ResultFromErrno();
}

HRESULT CInFileStream::Seek(int64_t offset, uint32_t seekOrigin, uint64_t *newPosition) {
  return SeekFile(File, offset, seekOrigin, newPosition);
}

HRESULT CInFileStream::GetSize(uint64_t *size) {
  uint64_t length = 0;
  if (!File.GetLength(length))
    return E_FAIL;
  if (size)
    *size = length;
  return S_OK;
}

bool COutFileStream::Open(const UString &path, uint32_t disposition) {
  return File.Open(path, disposition);
}

// S_OK does not mean that all bytes were written. If 64 KiB of a 200 KiB request go out before an
// error, this returns S_OK with 65536, and the error shows up on the next call. Callers must loop
// on processedSize.
HRESULT COutFileStream::Write(const void *data, uint32_t size, uint32_t *processedSize) {
  uint32_t processed = 0;
  const bool ok = File.Write(data, size, processed);
  ProcessedSize += processed;
  Report(processedSize, processed);
  // The system's reason travels on (a full disk reads "No space left on device").
  return ok ? S_OK : ResultFromErrno();
}

HRESULT COutFileStream::Seek(int64_t offset, uint32_t seekOrigin, uint64_t *newPosition) {
  return SeekFile(File, offset, seekOrigin, newPosition);
}

// SetLength moves the file position to newSize, so the old one is saved and put back, even when
// resizing failed. At position 100, SetSize(5000) leaves the next write at 100.
HRESULT COutFileStream::SetSize(uint64_t newSize) {
  uint64_t current = 0;
  if (!File.Seek(0, 1, current))
    return E_FAIL;
  const bool resized = File.SetLength(newSize);
  uint64_t back = 0;
  const bool restored = File.Seek(static_cast<int64_t>(current), 0, back);
  return resized && restored ? S_OK : E_FAIL;
}

// Call this explicitly to learn of a failing close: the destructor of File also closes, but drops
// the result. A second call returns S_OK.
HRESULT COutFileStream::Close() { return File.Close() ? S_OK : ResultFromErrno(); }

// The count is zeroed first so that a failure never leaves a stale value. S_OK with a count of 0
// for a nonzero size means end of input.
HRESULT CStdInFileStream::Read(void *data, uint32_t size, uint32_t *processedSize) {
  Report(processedSize, 0);
  ssize_t n;
  do {
    n = read(0, data, size);
  } while (n < 0 && errno == EINTR);
  if (n < 0)
    return E_FAIL;
  Report(processedSize, static_cast<uint32_t>(n));
  return S_OK;
}

// Makes one successful write at most, which a pipe may accept only in part, so the caller must
// send the rest.
HRESULT CStdOutFileStream::Write(const void *data, uint32_t size, uint32_t *processedSize) {
  Report(processedSize, 0);
  ssize_t n;
  do {
    n = write(1, data, size);
  } while (n < 0 && errno == EINTR);
  if (n < 0)
    return E_FAIL;
  total_ += static_cast<uint64_t>(n);
  Report(processedSize, static_cast<uint32_t>(n));
  return S_OK;
}
