// Test doubles around the 7z handler: an in-memory archive stream, a
// recording extract callback that keeps every call and every item's bytes,
// and a few shortcuts to open archives.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "common/interfaces.h"
#include "common/prop_ids.h"

namespace sevenztest {

class CMemInStream : public IInStream, public CMyUnknownImp {
 public:
  Z7_COM_UNKNOWN_IMP_1(IInStream)
  explicit CMemInStream(std::string data) : data_(std::move(data)) {}
  HRESULT Read(void *data, uint32_t size, uint32_t *processedSize) override;
  HRESULT Seek(int64_t offset, uint32_t seekOrigin, uint64_t *newPosition) override;
  uint64_t bytesRead = 0;

 private:
  std::string data_;
  uint64_t pos_ = 0;
};

struct CItemRecord {
  int32_t askMode = -1;
  int32_t result = -1;
  std::string data;
  bool gotResult = false;
};

enum class PasswordMode { NoInterface, Give, Refuse };

class CRecordingCallback : public IArchiveExtractCallback,
                           public IArchiveExtractCallbackMessage,
                           public ICryptoGetTextPassword,
                           public CMyUnknownImp {
 public:
  // Tests keep it on the stack: it starts with the test's own reference,
  // so the engine's balanced add/release pairs never delete it.
  CRecordingCallback() { RefCount_ = 1; }
  HRESULT QueryInterface(REFIID iid, void **out) override;
  Z7_COM_ADDREF_RELEASE

  HRESULT SetTotal(uint64_t total) override;
  HRESULT SetCompleted(const uint64_t *completeValue) override;
  HRESULT GetItemOutStream(uint32_t index, ISequentialOutStream **outStream, int32_t askMode) override;
  HRESULT PrepareItem(int32_t askMode) override;
  HRESULT SetItemResult(int32_t opRes) override;
  HRESULT ReportBlockResult(uint32_t indexType, uint32_t index, int32_t opRes) override;
  HRESULT GetTextPassword(BSTR *password) override;

  // Settings.
  PasswordMode passwordMode = PasswordMode::NoInterface;
  std::u16string password;
  bool giveStreams = true;  // a stream for extract mode (null otherwise)
  int abortAtProgress = -1;  // SetCompleted call (counted from 0) answered with E_ABORT

  // What happened.
  std::vector<std::string> calls;  // "get 3 0", "prepare 0", "result 0", "block 2 1 3"
  std::map<uint32_t, CItemRecord> items;
  uint64_t total = UINT64_MAX;
  int setTotalCalls = 0;
  uint64_t lastCompleted = 0;
  std::vector<uint64_t> progress;  // every SetCompleted value, in order
  bool completedDecreased = false;
  int passwordRequests = 0;
  std::string errors;  // protocol violations seen

 private:
  int64_t current_ = -1;
  bool prepared_ = false;
};

// Answers the handler's password request while an archive opens.
class COpenCallback : public IArchiveOpenCallback, public ICryptoGetTextPassword, public CMyUnknownImp {
 public:
  COpenCallback(PasswordMode mode, std::u16string password) : mode_(mode), password_(std::move(password)) {}
  HRESULT QueryInterface(REFIID iid, void **out) override;
  Z7_COM_ADDREF_RELEASE
  HRESULT SetOpenTotal(const uint64_t *, const uint64_t *) override { return S_OK; }
  HRESULT SetOpenCompleted(const uint64_t *, const uint64_t *) override { return S_OK; }
  HRESULT GetTextPassword(BSTR *out) override;
  int requests = 0;

 private:
  PasswordMode mode_;
  std::u16string password_;
};

// Opens bytes with a new 7z handler. maxStart as OpenArchive takes it.
HRESULT OpenBytes(CMyComPtr<IInArchive> &handler, const std::string &bytes,
                  const uint64_t *maxStart = nullptr, IArchiveOpenCallback *openCallback = nullptr);
uint32_t ErrorFlags(IInArchive *handler);
uint32_t ItemCount(IInArchive *handler);
std::u16string ItemPath(IInArchive *handler, uint32_t index);
bool ItemBool(IInArchive *handler, uint32_t index, PROPID id);
// The item's method text ("LZMA2:20 BCJ"); empty when it has none.
std::string ItemMethod(IInArchive *handler, uint32_t index);
// Empty value gives defined = false.
uint64_t ItemNumber(IInArchive *handler, uint32_t index, PROPID id, bool *defined = nullptr);

// Extracts everything into a recording callback.
HRESULT ExtractAll(IInArchive *handler, CRecordingCallback &cb, bool test = false);

// Decoding settings forced on a handler for its extractions, as a front
// end sets them; 0 keeps the default.
struct CForcedDecode {
  uint32_t threads = 0;
  uint64_t memoryMiB = 0;
  uint64_t pieceKiB = 0;
};
void ForceDecodeSettings(IInArchive *handler, const CForcedDecode &forced);

// An archive of src written by an independent tool: py7zr with the given
// filters, else bsdtar with the given options.
void MakeToolArchive(const std::string &archive, const std::string &src, bool py7zr,
                     const std::string &option);

// Path -> content of every file under dir (links as "->target", dirs as "<dir>").
std::map<std::string, std::string> ReadTree(const std::string &dir);
std::string Utf16ToUtf8(const std::u16string &s);

}  // namespace sevenztest
