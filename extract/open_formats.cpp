// Trying the registered formats on an open stream, and what a successful
// open leaves in the level: open state, archive flags, default item name.
#include <algorithm>

#include "common/guarded_call.h"
#include "common/prop_ids.h"
#include "common/prop_variant.h"
#include "extract/open_archive.h"
#include "extract/registry.h"

namespace {

// 1 GiB, handed to the handlers as their start limit when the request's mode defines none.
constexpr uint64_t kDefaultMaxStartOffset = 1ull << 30;

// Name after the last '/', and its extension after the last '.'.
void SplitNameAndExtension(const UString &path, UString &name, UString &ext) {
  const size_t slash = path.rfind(L'/');
  name = slash == UString::npos ? path : path.substr(slash + 1);
  // The dot is sought only in the name, so a dotted folder never yields an extension: "a.b/c"
  // gives the name "c" and an empty extension, and "x.tar.gz" gives "gz".
  const size_t dot = name.rfind(L'.');
  ext = dot == UString::npos ? UString() : name.substr(dot + 1);
}

// Flags from property 71/72: empty gives 0 (not defined), an unsigned
// number its low 32 bits; a value of any other type fails with E_FAIL.
HRESULT ReadFlagsProperty(IInArchive *handler, PROPID id, uint32_t &flags, bool &defined) {
  CPropVariant prop;
  RINOK(handler->GetArcProperty(id, &prop));
  flags = 0;
  defined = false;
  if (prop.vt == VT_EMPTY)
    return S_OK;
  if (prop.vt == VT_UI4)
    flags = prop.ulVal;
  else if (prop.vt == VT_UI8)
    flags = static_cast<uint32_t>(prop.uhVal);
  else
    return E_FAIL;
  defined = true;
  return S_OK;
}

// An empty property leaves message exactly as the caller had it, a null string becomes an empty
// text, and a value that is not a string is replaced by fallback instead of failing the open.
HRESULT ReadMessageProperty(IInArchive *handler, PROPID id, const wchar_t *fallback,
                            UString &message) {
  CPropVariant prop;
  RINOK(handler->GetArcProperty(id, &prop));
  if (prop.vt == VT_BSTR)
    message = prop.bstrVal ? prop.bstrVal : L"";
  else if (prop.vt != VT_EMPTY)
    message = fallback;
  return S_OK;
}

// Property 44/36: empty leaves the value undefined; integers are taken
// as they are (a signed 32-bit value sign-extended).
HRESULT ReadIntProperty(IInArchive *handler, PROPID id, int64_t &value, bool &defined) {
  CPropVariant prop;
  RINOK(handler->GetArcProperty(id, &prop));
  defined = true;
  switch (prop.vt) {
    case VT_EMPTY: defined = false; return S_OK;
    case VT_I4: value = prop.lVal; return S_OK;
    case VT_UI4: value = prop.ulVal; return S_OK;
    case VT_I8: value = prop.hVal; return S_OK;
    // A value above INT64_MAX turns negative here; ReadOpenState casts the physical size back to
    // unsigned, which restores the same number.
    case VT_UI8: value = static_cast<int64_t>(prop.uhVal); return S_OK;
    default: return E_FAIL;
  }
}

bool IsTrimmedTail(wchar_t c) { return c == L' ' || c == L'\t' || c == L'\n'; }

}  // namespace

// Fills State and the size fields from the handler after an open attempt, whether it worked or
// not. The return value tells only whether the properties could be read; openResult stays for the
// caller to judge.
HRESULT COpenedArchive::ReadOpenState(IInArchive *handler, uint64_t startPos, HRESULT openResult) {
  PhySizeDefined = false;
  PhySize = 0;
  Offset = 0;
  // The comparison comes first because the unsigned difference would wrap for a start beyond the
  // end.
  AvailSize = FileSize > startPos ? FileSize - startPos : 0;
  State.ResetErrors();

  RINOK(ReadFlagsProperty(handler, kpidErrorFlags, State.ErrorFlags, State.ErrorFlagsDefined));
  bool warningFlagsDefined = false;
  RINOK(ReadFlagsProperty(handler, kpidWarningFlags, State.WarningFlags, warningFlagsDefined));
  RINOK(ReadMessageProperty(handler, kpidErrorMsg, L"Unknown error", State.ErrorMessage));
  RINOK(ReadMessageProperty(handler, kpidWarning, L"Unknown warning", State.WarningMessage));

  // When the open failed and the flags do not speak for this format, the size properties are not
  // asked for, so PhySize stays undefined and AvailSize keeps the plain rest of the file.
  if (openResult != S_OK && !State.LooksLikeArchive())
    return S_OK;

  int64_t phySize = 0;
  RINOK(ReadIntProperty(handler, kpidPhySize, phySize, PhySizeDefined));
  PhySize = static_cast<uint64_t>(phySize);
  bool offsetDefined = false;
  RINOK(ReadIntProperty(handler, kpidOffset, Offset, offsetDefined));
  if (!offsetDefined)
    Offset = 0;

  // Signed: a handler may place the archive start before the stream start.
  const int64_t globalOffset = static_cast<int64_t>(startPos) + Offset;
  const int64_t avail = static_cast<int64_t>(FileSize) - globalOffset;
  AvailSize = avail > 0 ? static_cast<uint64_t>(avail) : 0;
  if (PhySizeDefined) {
    // With a 1000-byte file, start 0 and Offset 200, a PhySize of 700 ends at 900: AvailSize
    // becomes 700 and the tail is 100 bytes. A PhySize of 900 ends at 1100, so UnexpectedEnd is
    // set and AvailSize stays 800. A negative offset works through unsigned wrap-around: -10 plus
    // 100 gives 90.
    const uint64_t end = static_cast<uint64_t>(globalOffset) + PhySize;
    if (end < FileSize) {
      AvailSize = PhySize;
      State.TailPresent = true;
      State.TailSize = FileSize - end;
    } else if (end > FileSize) {
      State.UnexpectedEnd = true;
    }
  }
  return S_OK;
}

HRESULT TryFormats(COpenedArchive &level, COpenRequest &request) {
  level.Handler.Release();
  level.RawProps.Release();
  level.State.ResetErrors();
  level.State.FailingFormatIndex = -1;
  if (!request.Codecs || !request.InStream)
    return E_INVALIDARG;
  const auto &formats = request.Codecs->Formats;

  UString name, ext;
  SplitNameAndExtension(level.Path, name, ext);
  const COpenMode &mode = request.Mode;
  const uint64_t limit = mode.MaxStartOffsetDefined ? mode.MaxStartOffset : kDefaultMaxStartOffset;

  // Formats that claim the extension come first, in registration order.
  std::vector<int32_t> order;
  // How many entries at the front of order are the likely ones; with exactly one, its refusal is
  // recorded below.
  size_t mainCount = 0;
  if (mode.FormatIndex >= 0) {
    if (static_cast<size_t>(mode.FormatIndex) >= formats.size())
      return E_INVALIDARG;
    order.push_back(mode.FormatIndex);
    mainCount = 1;
  } else {
    size_t numFound = 0;
    for (size_t i = 0; i < formats.size(); i++) {
      if (EqualsAsciiNoCase(formats[i]->Name, "Split") && (level.IgnoreSplit || !mode.MayReturnArchive))
        continue;
      // numFound is both the insert position and the count of matches. If formats 1 and 2 out of
      // 0, 1, 2 claim the extension, order grows from 0 to 1, 0 and then to 1, 2, 0.
      if (formats[i]->ExtensionIndex(ext) >= 0)
        order.insert(order.begin() + static_cast<std::ptrdiff_t>(numFound++), static_cast<int32_t>(i));
      else
        order.push_back(static_cast<int32_t>(i));
    }
    mainCount = numFound != 0 ? numFound : order.size();
  }

  IInStream *stream = request.InStream;
  uint64_t fileSize = 0;
  // Origin 2 seeks from the end, so the new position is the file size; the next call rewinds.
  RINOK(stream->Seek(0, 2, &fileSize));
  RINOK(stream->Seek(0, 0, nullptr));
  level.FileSize = fileSize;

  if (mode.MayReturnArchive) {
    const size_t count = mode.FormatIndex < 0 ? order.size() : mainCount;
    for (size_t i = 0; i < count; i++) {
      const int32_t formatIndex = order[i];
      // Set before the attempt and not reset on refusal, so FormatIndex names the open format only
      // when Handler is set.
      level.FormatIndex = formatIndex;
      if (request.OpenCallback)
        RINOK(request.OpenCallback->SetOpenTotal(nullptr, &fileSize));
      // An earlier handler may have left the stream anywhere.
      RINOK(stream->Seek(0, 0, nullptr));

      CMyComPtr<IInArchive> handler;
      RINOK(GuardedCall([&] {
        const CFormatEntry &format = *formats[static_cast<size_t>(formatIndex)];
        if (format.CreateInArchive)
          handler = format.CreateInArchive();
        return S_OK;
      }));
      // A format that yields no handler is passed over and does not end the search.
      if (!handler)
        continue;

      const HRESULT result = handler->OpenArchive(stream, &limit, request.OpenCallback);
      // Read before the result is examined, so that a refused open still leaves its flags and
      // messages for FailedState.
      RINOK(level.ReadOpenState(handler, 0, result));
      if (result == S_FALSE) {
        // Only the first attempt counts, and only when it was the sole candidate: a format given
        // by index or the single one claiming the extension. Other refusals just move on.
        if (i != 0 || mainCount != 1)
          continue;
        level.State.FailingFormatIndex = formatIndex;
        level.FailedState = level.State;
        if (mode.MayReturnParser)
          continue;
        // The sole candidate recognised the file but could not open it, so the remaining formats
        // are not tried and its state is what the caller gets.
        if (level.State.LooksLikeArchive())
          return S_FALSE;
        continue;
      }
      if (result != S_OK)
        return result;
      level.Handler = handler;
      return S_OK;
    }
  }
  return level.Handler ? S_OK : S_FALSE;
}

// Runs TryFormats and, on success, completes the level from the handler: archive flags first, then
// the default item name. A flag that cannot be read fails the whole call although Handler is
// already set.
HRESULT OpenOnStream(COpenedArchive &level, COpenRequest &request) {
  const HRESULT result = TryFormats(level, request);
  if (result != S_OK || !level.Handler)
    return result;
  // The result is not checked, so a handler without this interface still opens.
  level.Handler.QueryInterface(level.RawProps);

  IInArchive *handler = level.Handler;
  RINOK(GetArchiveFlag(handler, kpidIsTree, level.IsTree));
  RINOK(GetArchiveFlag(handler, kpidIsDeleted, level.AskDeleted));
  RINOK(GetArchiveFlag(handler, kpidIsAltStream, level.AskAltStreams));
  RINOK(GetArchiveFlag(handler, kpidIsAux, level.AskAux));
  RINOK(GetArchiveFlag(handler, kpidINode, level.AskINode));
  RINOK(GetArchiveFlag(handler, kpidReadOnly, level.IsReadOnly));

  UString name, ext;
  SplitNameAndExtension(level.Path, name, ext);
  const auto &formats = request.Codecs->Formats;
  if (level.FormatIndex >= 0 && static_cast<size_t>(level.FormatIndex) < formats.size()) {
    const CFormatEntry &format = *formats[static_cast<size_t>(level.FormatIndex)];
    if (format.Exts.empty()) {
      level.DefaultName = DefaultNameFor(name, UString(), UString());
    } else {
      // A file found under a foreign extension falls back to the format's first one, which still
      // supplies its AddExt.
      int i = format.ExtensionIndex(ext);
      if (i < 0)
        i = 0;
      const CFormatExtension &fe = format.Exts[static_cast<size_t>(i)];
      level.DefaultName = DefaultNameFor(name, fe.Ext, fe.AddExt);
    }
  }
  return S_OK;
}

UString DefaultNameFor(const UString &fileName, const UString &ext, const UString &addExt) {
  UString result;
  const size_t extLen = ext.size();
  const size_t dot = fileName.rfind(L'.');
  // The length test demands at least one character before the dot and keeps the index from
  // wrapping. "a.tgz" with ext "tgz" and addExt ".tar" gives "a.tar".
  if (fileName.size() > extLen + 1 && fileName[fileName.size() - extLen - 1] == L'.' &&
      EqualsExtNoCase(fileName.substr(fileName.size() - extLen), ext)) {
    result = fileName.substr(0, fileName.size() - extLen - 1) + addExt;
  } else if (dot != UString::npos && dot >= 1) {
    // Another extension is cut all the same: "setup.exe" with ext "7z" gives "setup".
    result = fileName.substr(0, dot) + addExt;
  } else {
    // With nothing to cut, "~" keeps the item's name apart from the archive's: "data" gives
    // "data~", and ".7z" gives ".7z~".
    result = fileName + (addExt.empty() ? UString(L"~") : addExt);
  }
  while (!result.empty() && IsTrimmedTail(result.back()))
    result.pop_back();
  return result;
}
