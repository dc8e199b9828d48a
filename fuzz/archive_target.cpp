// Fuzz target: the fuzzer's bytes as an archive file. The 7z handler opens
// it (the archive may start anywhere in the first 64 KiB, as behind the
// stub), every property of the archive and of every item is read, and
// every item is tested into a sink, with a fixed password for encrypted
// headers and data, on two decoding threads with LZMA2 pieces of 1 KiB.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "common/alloc_string.h"
#include "common/interfaces.h"
#include "common/prop_variant.h"
#include "engine/sevenz/handler.h"
#include "fuzz/memory_in_stream.h"

namespace {

const wchar_t kPassword[] = L"fuzz";

class CSink : public ISequentialOutStream, public CMyUnknownImp {
 public:
  Z7_COM_UNKNOWN_IMP_1(ISequentialOutStream)
  HRESULT Write(const void *, uint32_t size, uint32_t *processed) override {
    if (processed)
      *processed = size;
    return S_OK;
  }
};

class COpenCallback : public IArchiveOpenCallback, public ICryptoGetTextPassword, public CMyUnknownImp {
 public:
  Z7_COM_UNKNOWN_IMP_2(IArchiveOpenCallback, ICryptoGetTextPassword)
  HRESULT SetOpenTotal(const uint64_t *, const uint64_t *) override { return S_OK; }
  HRESULT SetOpenCompleted(const uint64_t *, const uint64_t *) override { return S_OK; }
  HRESULT GetTextPassword(BSTR *password) override { return StringToAlloc(kPassword, password); }
};

class CExtractCallback : public IArchiveExtractCallback,
                         public IArchiveExtractCallbackMessage,
                         public ICryptoGetTextPassword,
                         public CMyUnknownImp {
 public:
  Z7_COM_UNKNOWN_IMP_3(IArchiveExtractCallback, IArchiveExtractCallbackMessage, ICryptoGetTextPassword)
  HRESULT SetTotal(uint64_t) override { return S_OK; }
  HRESULT SetCompleted(const uint64_t *) override { return S_OK; }
  HRESULT GetItemOutStream(uint32_t, ISequentialOutStream **out, int32_t askMode) override {
    *out = nullptr;
    if (askMode == NAskMode::kSkip)
      return S_OK;
    CMyComPtr<ISequentialOutStream> sink(new CSink);
    *out = sink.Detach();
    return S_OK;
  }
  HRESULT PrepareItem(int32_t) override { return S_OK; }
  HRESULT SetItemResult(int32_t) override { return S_OK; }
  HRESULT ReportBlockResult(uint32_t, uint32_t, int32_t) override { return S_OK; }
  HRESULT GetTextPassword(BSTR *password) override { return StringToAlloc(kPassword, password); }
};

void ReadEveryProperty(IInArchive *archive) {
  uint32_t numProps = 0, numItems = 0;
  archive->GetNumberOfArchiveProperties(&numProps);
  for (uint32_t i = 0; i < numProps; i++) {
    BSTR name = nullptr;
    PROPID id = 0;
    VARTYPE type = 0;
    if (archive->GetArchivePropertyInfo(i, &name, &id, &type) != S_OK)
      continue;
    FreeAllocString(name);
    CPropVariant value;
    archive->GetArcProperty(id, &value);
  }
  archive->GetNumberOfProperties(&numProps);
  archive->GetItemCount(&numItems);
  for (uint32_t item = 0; item < numItems; item++)
    for (uint32_t i = 0; i < numProps; i++) {
      BSTR name = nullptr;
      PROPID id = 0;
      VARTYPE type = 0;
      if (archive->GetPropertyInfo(i, &name, &id, &type) != S_OK)
        continue;
      FreeAllocString(name);
      CPropVariant value;
      archive->GetItemProperty(item, id, &value);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  CMyComPtr<IInArchive> archive(CreateSevenZipHandler());
  CMyComPtr<IInStream> stream(new CMemoryStream(data, size));
  CMyComPtr<IArchiveOpenCallback> openCallback(new COpenCallback);
  const uint64_t maxStart = 1 << 16;
  if (archive->OpenArchive(stream, &maxStart, openCallback) != S_OK)
    return 0;
  ReadEveryProperty(archive);
  // Two decoding threads and tiny pieces: an LZMA2 stream that resets its
  // dictionary is cut by the splitter and decoded on the parallel path.
  CMyComPtr<IArchiveDecodeSettings> settings;
  if (archive.QueryInterface(settings) == S_OK && settings)
    settings->SetDecodeSettings(2, 0, 1024);
  CMyComPtr<IArchiveExtractCallback> extractCallback(new CExtractCallback);
  archive->ExtractItems(nullptr, UINT32_MAX, 1, extractCallback);
  archive->CloseArchive();
  return 0;
}
