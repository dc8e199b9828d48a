// Item-level reads on an opened level: path, folder flag, size, and the
// bool properties of items and archives.
#include "common/prop_ids.h"
#include "common/prop_variant.h"
#include "extract/item_paths.h"
#include "extract/open_archive.h"

namespace {

// Turns handler properties into checked values: a property of an unexpected type fails with
// E_FAIL, while an absent one (VT_EMPTY) is a normal result. ReadItemInfo joins the folder flag
// with the path from MarkedItemPath, which builds on ItemPath, which in turn falls back to
// DefaultItemPath when the archive stores no name. Outputs are reset before the first handler
// call, so an absent flag reads as false.
HRESULT FlagFromProperty(const CPropVariant &prop, bool &flag) {
  if (prop.vt == VT_BOOL)
    flag = prop.boolVal != 0;
  else if (prop.vt != VT_EMPTY)
    return E_FAIL;
  return S_OK;
}

}  // namespace

HRESULT GetArchiveFlag(IInArchive *handler, PROPID propId, bool &flag) {
  flag = false;
  CPropVariant prop;
  RINOK(handler->GetArcProperty(propId, &prop));
  return FlagFromProperty(prop, flag);
}

HRESULT GetItemFlag(IInArchive *handler, uint32_t index, PROPID propId, bool &flag) {
  flag = false;
  CPropVariant prop;
  RINOK(handler->GetItemProperty(index, propId, &prop));
  return FlagFromProperty(prop, flag);
}

HRESULT COpenedArchive::ReadItemInfo(uint32_t index, CArchiveItemInfo &info) const {
  info.Path.clear();
  info.PathParts.clear();
  info.IsDir = false;
  RINOK(GetItemFlag(Handler, index, kpidIsDir, info.IsDir));
  info.MainIsDir = info.IsDir;
  RINOK(MarkedItemPath(index, info.Path));
  info.PathParts = NExtract::SplitPathParts(info.Path);
  return S_OK;
}

HRESULT COpenedArchive::ItemPath(uint32_t index, UString &path) const {
  path.clear();
  if (RawProps && !IsTree) {
    const void *data = nullptr;
    uint32_t size = 0;
    uint32_t type = 0;
    // A failed or unsuitable raw read is not an error; control drops to the ordinary property
    // below.
    if (RawProps->GetRawItemProperty(index, kpidPath, &data, &size, &type) == S_OK &&
        type == kRawPropTypeUtf16Path && data && size >= 2) {
      // UTF-16LE with a terminator; each unit becomes one wide character.
      const uint8_t *bytes = static_cast<const uint8_t *>(data);
      // The size check keeps this from wrapping: 10 bytes give 4 characters, 2 bytes give 0 and so
      // the fallback.
      const size_t numChars = size / 2 - 1;
      path.reserve(numChars);
      for (size_t i = 0; i < numChars; i++)
        path.push_back(static_cast<wchar_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8)));
      if (!path.empty())
        return S_OK;
    }
  }
  CPropVariant prop;
  RINOK(Handler->GetItemProperty(index, kpidPath, &prop));
  if (prop.vt == VT_BSTR && prop.bstrVal)
    path = prop.bstrVal;
  else if (prop.vt != VT_EMPTY)
    return E_FAIL;
  if (path.empty())
    return DefaultItemPath(index, path);
  return S_OK;
}

HRESULT COpenedArchive::DefaultItemPath(uint32_t index, UString &path) const {
  path.clear();
  bool isDir = false;
  RINOK(GetItemFlag(Handler, index, kpidIsDir, isDir));
  // A nameless folder keeps an empty path and still succeeds.
  if (isDir)
    return S_OK;
  // For a file, "data" with extension "txt" gives "data.txt"; without an extension the name stays
  // "data".
  path = DefaultName;
  CPropVariant prop;
  RINOK(Handler->GetItemProperty(index, kpidExtension, &prop));
  if (prop.vt == VT_BSTR) {
    if (prop.bstrVal && *prop.bstrVal) {
      path += L'.';
      path += prop.bstrVal;
    }
  } else if (prop.vt != VT_EMPTY) {
    return E_FAIL;
  }
  return S_OK;
}

// With AskDeleted set, a deleted "a.txt" becomes "[DELETED]/a.txt". ReadItemInfo splits this
// marked form, so selection is matched against it too.
HRESULT COpenedArchive::MarkedItemPath(uint32_t index, UString &path) const {
  RINOK(ItemPath(index, path));
  if (AskDeleted) {
    bool deleted = false;
    RINOK(GetItemFlag(Handler, index, kpidIsDeleted, deleted));
    if (deleted)
      path.insert(0, L"[DELETED]/");
  }
  return S_OK;
}

// S_OK with defined false means the size is unknown, which callers must tell apart from a real 0.
// Only unsigned integer types are accepted.
HRESULT COpenedArchive::ItemSize(uint32_t index, uint64_t &size, bool &defined) const {
  size = 0;
  defined = false;
  CPropVariant prop;
  RINOK(Handler->GetItemProperty(index, kpidSize, &prop));
  switch (prop.vt) {
    case VT_EMPTY: return S_OK;
    case VT_UI1: size = prop.bVal; break;
    case VT_UI2: size = prop.uiVal; break;
    case VT_UI4: size = prop.ulVal; break;
    case VT_UI8: size = prop.uhVal; break;
    default: return E_FAIL;
  }
  defined = true;
  return S_OK;
}
