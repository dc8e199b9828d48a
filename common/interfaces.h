// Stream, progress, password and archive interfaces through which the
// extraction front-end and the 7z engine talk to each other.
#pragma once

#include "common/prop_variant.h"
#include "common/types.h"
#include "common/unknown.h"

// ---- streams (group 03) ----
struct ISequentialInStream : public IUnknown {
  Z7_IFACE_IID(0x03, 0x01)
  // Reads up to size bytes; *processedSize == 0 with S_OK means end of stream.
  virtual HRESULT Read(void *data, uint32_t size, uint32_t *processedSize) = 0;
};

struct ISequentialOutStream : public IUnknown {
  Z7_IFACE_IID(0x03, 0x02)
  virtual HRESULT Write(const void *data, uint32_t size, uint32_t *processedSize) = 0;
};

// Seek origins: 0 start, 1 current, 2 end.
struct IInStream : public ISequentialInStream {
  Z7_IFACE_IID(0x03, 0x03)
  virtual HRESULT Seek(int64_t offset, uint32_t seekOrigin, uint64_t *newPosition) = 0;
};

struct IOutStream : public ISequentialOutStream {
  Z7_IFACE_IID(0x03, 0x04)
  virtual HRESULT Seek(int64_t offset, uint32_t seekOrigin, uint64_t *newPosition) = 0;
  virtual HRESULT SetSize(uint64_t newSize) = 0;
};

struct IStreamGetSize : public IUnknown {
  Z7_IFACE_IID(0x03, 0x06)
  virtual HRESULT GetSize(uint64_t *size) = 0;
};

// ---- progress ----
struct IProgress : public IUnknown {
  Z7_IFACE_IID(0x00, 0x05)
  virtual HRESULT SetTotal(uint64_t total) = 0;
  virtual HRESULT SetCompleted(const uint64_t *completeValue) = 0;
};

struct ICompressProgressInfo : public IUnknown {
  Z7_IFACE_IID(0x04, 0x04)
  virtual HRESULT ReportRatio(const uint64_t *inSize, const uint64_t *outSize) = 0;
};

// ---- password (group 05) ----
struct ICryptoGetTextPassword : public IUnknown {
  Z7_IFACE_IID(0x05, 0x10)
  // Returns the password as an allocated wide string (see alloc_string.h).
  virtual HRESULT GetTextPassword(BSTR *password) = 0;
};

// ---- archive (group 06) ----
struct IArchiveOpenCallback : public IUnknown {
  Z7_IFACE_IID(0x06, 0x10)
  virtual HRESULT SetOpenTotal(const uint64_t *files, const uint64_t *bytes) = 0;
  virtual HRESULT SetOpenCompleted(const uint64_t *files, const uint64_t *bytes) = 0;
};

// Ask modes of GetItemOutStream / PrepareItem.
namespace NAskMode {
constexpr int32_t kExtract = 0;
constexpr int32_t kTest = 1;
constexpr int32_t kSkip = 2;
}  // namespace NAskMode

// Per-item operation results of SetItemResult.
namespace NOperationResult {
constexpr int32_t kOK = 0;
constexpr int32_t kUnsupportedMethod = 1;
constexpr int32_t kDataError = 2;
constexpr int32_t kCRCError = 3;
constexpr int32_t kUnavailable = 4;
constexpr int32_t kUnexpectedEnd = 5;
constexpr int32_t kDataAfterEnd = 6;
constexpr int32_t kIsNotArc = 7;
constexpr int32_t kHeadersError = 8;
constexpr int32_t kWrongPassword = 9;
}  // namespace NOperationResult

// Index types of ReportBlockResult.
namespace NEventIndexType {
constexpr uint32_t kNoIndex = 0;
constexpr uint32_t kInArcIndex = 1;
constexpr uint32_t kBlockIndex = 2;
}  // namespace NEventIndexType

struct IArchiveExtractCallback : public IProgress {
  Z7_IFACE_IID(0x06, 0x20)
  // A null *outStream means the engine decodes and discards the data.
  virtual HRESULT GetItemOutStream(uint32_t index, ISequentialOutStream **outStream,
                                   int32_t askMode) = 0;
  virtual HRESULT PrepareItem(int32_t askMode) = 0;
  virtual HRESULT SetItemResult(int32_t opRes) = 0;
};

struct IArchiveExtractCallbackMessage : public IProgress {
  Z7_IFACE_IID(0x06, 0x21)
  virtual HRESULT ReportBlockResult(uint32_t indexType, uint32_t index, int32_t opRes) = 0;
};

struct IArchiveOpenVolumeCallback : public IUnknown {
  Z7_IFACE_IID(0x06, 0x30)
  virtual HRESULT GetVolumeProperty(PROPID propID, PROPVARIANT *value) = 0;
  virtual HRESULT GetVolumeStream(const wchar_t *name, IInStream **inStream) = 0;
};

struct IArchiveOpenSetSubArchiveName : public IUnknown {
  Z7_IFACE_IID(0x06, 0x50)
  virtual HRESULT SetSubArchiveName(const wchar_t *name) = 0;
};

struct IInArchive : public IUnknown {
  Z7_IFACE_IID(0x06, 0x60)
  // maxCheckStartPosition: how far into the stream the archive may start.
  virtual HRESULT OpenArchive(IInStream *stream, const uint64_t *maxCheckStartPosition,
                              IArchiveOpenCallback *openCallback) = 0;
  virtual HRESULT CloseArchive() = 0;
  virtual HRESULT GetItemCount(uint32_t *numItems) = 0;
  virtual HRESULT GetItemProperty(uint32_t index, PROPID propID, PROPVARIANT *value) = 0;
  // indices ascending; testMode != 0 tests instead of extracting.
  virtual HRESULT ExtractItems(const uint32_t *indices, uint32_t numItems, int32_t testMode,
                               IArchiveExtractCallback *extractCallback) = 0;
  virtual HRESULT GetArcProperty(PROPID propID, PROPVARIANT *value) = 0;
  virtual HRESULT GetNumberOfProperties(uint32_t *numProps) = 0;
  virtual HRESULT GetPropertyInfo(uint32_t index, BSTR *name, PROPID *propID, VARTYPE *varType) = 0;
  virtual HRESULT GetNumberOfArchiveProperties(uint32_t *numProps) = 0;
  virtual HRESULT GetArchivePropertyInfo(uint32_t index, BSTR *name, PROPID *propID,
                                         VARTYPE *varType) = 0;
};

// Raw property types.
constexpr uint32_t kRawPropTypeUtf16Path = 0x51;

// Decoding threads, memory and the least piece of a split LZMA2 stream
// for the handler's next ExtractItems calls, as the front end chose them;
// 0 keeps the handler's default for that one.
struct IArchiveDecodeSettings : public IUnknown {
  Z7_IFACE_IID(0x06, 0xA0)
  virtual HRESULT SetDecodeSettings(uint32_t threads, uint64_t memoryBytes, uint64_t minPieceBytes) = 0;
};

struct IArchiveGetRawProps : public IUnknown {
  Z7_IFACE_IID(0x06, 0x70)
  // For kpidPath: zero-terminated UTF-16LE, *propType 0x51, size with terminator.
  virtual HRESULT GetRawItemProperty(uint32_t index, PROPID propID, const void **data,
                                     uint32_t *dataSize, uint32_t *propType) = 0;
};
