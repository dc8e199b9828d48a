// A scripted IInArchive for the cases real archives cannot produce:
// property values of any type, raw paths, split positions, block results
// and open results. It drives an extract callback the way the engine does.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "common/interfaces.h"
#include "common/prop_ids.h"
#include "common/prop_variant.h"

namespace fe {

struct FakeItem {
  std::map<PROPID, CPropVariant> props;
  std::string data;
  int32_t opRes = 0;
  std::vector<uint8_t> rawPath;  // raw UTF-16LE path with terminator, if any
};

class FakeArchive : public IInArchive, public IArchiveGetRawProps, public CMyUnknownImp {
 public:
  Z7_COM_UNKNOWN_IMP_2(IInArchive, IArchiveGetRawProps)

  HRESULT OpenArchive(IInStream *stream, const uint64_t *maxCheck,
                      IArchiveOpenCallback *callback) override;
  HRESULT CloseArchive() override { return S_OK; }
  HRESULT GetItemCount(uint32_t *n) override;
  HRESULT GetItemProperty(uint32_t index, PROPID id, PROPVARIANT *value) override;
  HRESULT ExtractItems(const uint32_t *indices, uint32_t n, int32_t testMode,
                       IArchiveExtractCallback *callback) override;
  HRESULT GetArcProperty(PROPID id, PROPVARIANT *value) override;
  HRESULT GetNumberOfProperties(uint32_t *n) override;
  HRESULT GetPropertyInfo(uint32_t, BSTR *, PROPID *, VARTYPE *) override { return E_NOTIMPL; }
  HRESULT GetNumberOfArchiveProperties(uint32_t *n) override;
  HRESULT GetArchivePropertyInfo(uint32_t, BSTR *, PROPID *, VARTYPE *) override {
    return E_NOTIMPL;
  }
  HRESULT GetRawItemProperty(uint32_t index, PROPID id, const void **data, uint32_t *size,
                             uint32_t *type) override;

  std::vector<FakeItem> Items;
  std::map<PROPID, CPropVariant> ArcProps;
  HRESULT OpenResult = S_OK;
  // Called first by GetItemProperty when set (to throw from there).
  std::function<void()> Throw;
  // Volume names asked for during OpenArchive; the streams of those in
  // KeepVolumes are held until the archive goes away.
  std::vector<std::wstring> AskVolumes;
  std::vector<std::wstring> KeepVolumes;
  std::vector<HRESULT> VolumeResults;
  // Asks the open callback for a password during OpenArchive.
  bool AskPassword = false;
  std::wstring PasswordGot;

 private:
  std::vector<CMyComPtr<IInStream>> kept_;
};

// Items by path: a file with data, or a folder.
FakeItem FakeFile(const std::wstring &path, const std::string &data);
FakeItem FakeFolder(const std::wstring &path);

}  // namespace fe
