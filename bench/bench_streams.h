// Streams and extraction shared by the benchmark programs: the archive is
// read through the project's own file stream and opened with our engine;
// output can be counted and dropped.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

#include "common/alloc_string.h"
#include "common/interfaces.h"
#include "common/unknown.h"
#include "extract/file_names.h"
#include "extract/file_streams.h"

IInArchive *CreateSevenZipHandler();

// Opens a file for the engine; a benchmark without its input stops here.
inline IInStream *OpenBenchInput(const std::string &path) {
  auto *stream = new CInFileStream(true);
  CMyComPtr<IInStream> holder = stream;
  if (!stream->Open(NarrowToWide(path))) {
    std::fprintf(stderr, "cannot open %s\n", path.c_str());
    std::exit(1);
  }
  return holder.Detach();
}

// Counts what is written and keeps none of it.
class CNullOutStream : public ISequentialOutStream, public CMyUnknownImp {
 public:
  Z7_COM_UNKNOWN_IMP_0(ISequentialOutStream)
  HRESULT Write(const void *, uint32_t size, uint32_t *processed) override {
    bytes += size;
    if (processed)
      *processed = size;
    return S_OK;
  }
  uint64_t bytes = 0;
};

// Hands every item a null stream: counts the bytes and the items that
// failed, and answers the password when one is set.
class CNullExtractCallback : public IArchiveExtractCallback, public ICryptoGetTextPassword, public CMyUnknownImp {
 public:
  Z7_COM_UNKNOWN_IMP_2(IArchiveExtractCallback, ICryptoGetTextPassword)
  explicit CNullExtractCallback(std::string password = std::string()) : password_(std::move(password)) {}
  HRESULT SetTotal(uint64_t) override { return S_OK; }
  HRESULT SetCompleted(const uint64_t *) override { return S_OK; }
  HRESULT GetItemOutStream(uint32_t, ISequentialOutStream **out, int32_t) override {
    *out = out_;
    out_->AddRef();
    return S_OK;
  }
  HRESULT PrepareItem(int32_t) override { return S_OK; }
  HRESULT SetItemResult(int32_t res) override {
    if (res != NOperationResult::kOK)
      failures++;
    return S_OK;
  }
  HRESULT GetTextPassword(BSTR *out) override {
    if (password_.empty())
      return E_NOTIMPL;
    return StringToAlloc(UString(password_.begin(), password_.end()), out);
  }
  uint64_t Bytes() const { return out_->bytes; }
  int failures = 0;

 private:
  std::string password_;
  CMyComPtr<CNullOutStream> out_{new CNullOutStream};
};

// Our engine on an archive found within maxStart bytes of the file's start;
// nullptr when it cannot be opened. A missing file stops the benchmark.
inline CMyComPtr<IInArchive> OpenBenchArchive(const std::string &path, uint64_t maxStart = 0) {
  CMyComPtr<IInStream> in;
  in.Attach(OpenBenchInput(path));
  CMyComPtr<IInArchive> arc(CreateSevenZipHandler());
  if (!arc || arc->OpenArchive(in, &maxStart, nullptr) != S_OK)
    return CMyComPtr<IInArchive>();
  return arc;
}

// Opens the archive and extracts every item through cb. The result of the
// extraction; the callback counts the items that failed.
inline HRESULT ExtractAll(const std::string &path, IArchiveExtractCallback *cb, uint64_t maxStart = 0) {
  const CMyComPtr<IInArchive> arc = OpenBenchArchive(path, maxStart);
  if (!arc) {
    std::fprintf(stderr, "cannot open %s as an archive\n", path.c_str());
    return E_FAIL;
  }
  return arc->ExtractItems(nullptr, UINT32_MAX, 0, cb);
}
