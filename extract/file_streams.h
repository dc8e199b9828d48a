// Reference-counted streams over file handles, read and written by the
// 7z engine.
#pragma once

#include "common/interfaces.h"
#include "extract/file_io.h"

class CInFileStream : public IInStream, public IStreamGetSize, public CMyUnknownImp {
 public:
  // By default a link is followed and the file it points to is read; with false the stream
  // delivers the link's target text. The choice is fixed before Open uses it.
  explicit CInFileStream(bool ignoreLinks = true) : ignoreLinks_(ignoreLinks) {}
  Z7_COM_UNKNOWN_IMP_2(IInStream, IStreamGetSize)

  bool Open(const UString &path);
  HRESULT Read(void *data, uint32_t size, uint32_t *processedSize) override;
  HRESULT Seek(int64_t offset, uint32_t seekOrigin, uint64_t *newPosition) override;
  HRESULT GetSize(uint64_t *size) override;

  NWindows::NFile::NIO::CInFile File;

 private:
  bool ignoreLinks_;
};

// Open must succeed first: on a closed handle Write fails with EBADF as its reason, and Seek and
// SetSize return E_FAIL.
class COutFileStream : public IOutStream, public CMyUnknownImp {
 public:
  Z7_COM_UNKNOWN_IMP_1(IOutStream)

  bool Open(const UString &path, uint32_t disposition);
  HRESULT Write(const void *data, uint32_t size, uint32_t *processedSize) override;
  HRESULT Seek(int64_t offset, uint32_t seekOrigin, uint64_t *newPosition) override;
  HRESULT SetSize(uint64_t newSize) override;
  HRESULT Close();

  NWindows::NFile::NIO::COutFile File;
  // Counts bytes accepted, not the file's length: writing 100 bytes, seeking to 0 and writing 100
  // more gives 200. Open does not reset it.
  uint64_t ProcessedSize = 0;
};

class CStdInFileStream : public ISequentialInStream, public CMyUnknownImp {
 public:
  Z7_COM_UNKNOWN_IMP_0(ISequentialInStream)
  HRESULT Read(void *data, uint32_t size, uint32_t *processedSize) override;
};

// Writes to descriptor 1, which it neither opens nor closes.
class CStdOutFileStream : public ISequentialOutStream, public CMyUnknownImp {
 public:
  Z7_COM_UNKNOWN_IMP_0(ISequentialOutStream)
  HRESULT Write(const void *data, uint32_t size, uint32_t *processedSize) override;
  uint64_t TotalSize() const { return total_; }

 private:
  uint64_t total_ = 0;
};
