/*
 * Plays back an archive from data that a test fills in, without reading any stream. Opening first
 * runs the scripted volume and password requests against the callback and then returns the
 * scripted result. Property queries answer from the maps of the items or of the archive.
 * Extraction walks the requested items, pushes their data through the callback and reports each
 * item's scripted result, so the fields must be set before the calls that use them.
 */
#include "tests/extract/frontend_fake_archive.h"

#include <algorithm>

#include "common/alloc_string.h"

namespace fe {

namespace {

// A property that was not scripted still gives S_OK and leaves the caller's value as it was.
HRESULT CopyOut(const std::map<PROPID, CPropVariant> &props, PROPID id, PROPVARIANT *value) {
  const auto it = props.find(id);
  if (it == props.end())
    return S_OK;
  // Detach hands the content over to the caller, so it works on a copy and the stored property can
  // be read again.
  CPropVariant copy = it->second;
  copy.Detach(value);
  return S_OK;
}

}  // namespace

HRESULT FakeArchive::OpenArchive(IInStream *, const uint64_t *, IArchiveOpenCallback *callback) {
  if (callback && !AskVolumes.empty()) {
    CMyComPtr<IArchiveOpenCallback> cb(callback);
    CMyComPtr<IArchiveOpenVolumeCallback> volumes;
    RINOK(cb.QueryInterface(volumes));
    for (const std::wstring &name : AskVolumes) {
      CMyComPtr<IInStream> stream;
      // The result is recorded rather than returned, so a refused volume does not end the opening.
      VolumeResults.push_back(volumes->GetVolumeStream(name.c_str(), &stream));
      if (stream && std::find(KeepVolumes.begin(), KeepVolumes.end(), name) != KeepVolumes.end())
        kept_.push_back(stream);
    }
  }
  if (callback && AskPassword) {
    CMyComPtr<IArchiveOpenCallback> cb(callback);
    CMyComPtr<ICryptoGetTextPassword> getPassword;
    RINOK(cb.QueryInterface(getPassword));
    BSTR password = nullptr;
    RINOK(getPassword->GetTextPassword(&password));
    // Assigning a null pointer to a wstring is undefined, so a null password is stored as empty
    // text.
    PasswordGot = password ? password : L"";
    FreeAllocString(password);
  }
  return OpenResult;
}

HRESULT FakeArchive::GetItemCount(uint32_t *n) {
  *n = static_cast<uint32_t>(Items.size());
  return S_OK;
}

HRESULT FakeArchive::GetItemProperty(uint32_t index, PROPID id, PROPVARIANT *value) {
  if (Throw)
    Throw();
  if (index >= Items.size())
    return E_INVALIDARG;
  return CopyOut(Items[index].props, id, value);
}

// The indices must hold n entries, each below Items.size().
HRESULT FakeArchive::ExtractItems(const uint32_t *indices, uint32_t n, int32_t testMode,
                                  IArchiveExtractCallback *callback) {
  uint64_t total = 0;
  for (uint32_t i = 0; i < n; i++)
    total += Items[indices[i]].data.size();
  RINOK(callback->SetTotal(total));
  uint64_t done = 0;
  for (uint32_t i = 0; i < n; i++) {
    const FakeItem &item = Items[indices[i]];
    const int32_t askMode = testMode ? NAskMode::kTest : NAskMode::kExtract;
    CMyComPtr<ISequentialOutStream> out;
    RINOK(callback->GetItemOutStream(indices[i], &out, askMode));
    RINOK(callback->PrepareItem(askMode));
    if (out) {
      size_t pos = 0;
      // Write may take less than offered: if 4 of 10 bytes are taken, the next call offers the
      // remaining 6. Empty data causes no call.
      while (pos < item.data.size()) {
        uint32_t written = 0;
        RINOK(out->Write(item.data.data() + pos, static_cast<uint32_t>(item.data.size() - pos),
                         &written));
        // Without this check a stream that accepts nothing would keep the loop running forever.
        if (written == 0)
          return E_FAIL;
        pos += written;
      }
    }
    // Gives up this reference before the callback is told the result.
    out.Release();
    // Items without a stream count too, so the last value equals the announced total.
    done += item.data.size();
    RINOK(callback->SetCompleted(&done));
    RINOK(callback->SetItemResult(item.opRes));
  }
  return S_OK;
}

HRESULT FakeArchive::GetArcProperty(PROPID id, PROPVARIANT *value) {
  return CopyOut(ArcProps, id, value);
}

HRESULT FakeArchive::GetNumberOfProperties(uint32_t *n) {
  *n = 0;
  return S_OK;
}

HRESULT FakeArchive::GetNumberOfArchiveProperties(uint32_t *n) {
  *n = 0;
  return S_OK;
}

HRESULT FakeArchive::GetRawItemProperty(uint32_t index, PROPID id, const void **data,
                                        uint32_t *size, uint32_t *type) {
  *data = nullptr;
  *size = 0;
  *type = 0;
  // Without a raw path the call succeeds with null data. Otherwise the pointer leads into the item
  // itself and stays valid only while that item is unchanged.
  if (index >= Items.size() || id != kpidPath || Items[index].rawPath.empty())
    return S_OK;
  *data = Items[index].rawPath.data();
  *size = static_cast<uint32_t>(Items[index].rawPath.size());
  *type = kRawPropTypeUtf16Path;
  return S_OK;
}

FakeItem FakeFile(const std::wstring &path, const std::string &data) {
  FakeItem item;
  item.props[kpidPath] = path;
  item.props[kpidIsDir] = false;
  // The cast fixes the stored type at 64 bits, whatever the width of size_t.
  item.props[kpidSize] = static_cast<uint64_t>(data.size());
  item.data = data;
  return item;
}

// No size is set, so a query for it leaves the caller's value untouched.
FakeItem FakeFolder(const std::wstring &path) {
  FakeItem item;
  item.props[kpidPath] = path;
  item.props[kpidIsDir] = true;
  return item;
}

}  // namespace fe
