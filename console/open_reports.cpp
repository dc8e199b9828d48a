/*
 * Turns the outcome of opening an archive into console text: error and warning flags, the reason
 * for a failure, and a property listing for each level of nested archives. The listing walks the
 * chain from the outermost level inwards, and each level prints its fixed lines first and then
 * whatever properties its handler enumerates. Property names and values come from prop_text, and a
 * property whose value text is empty leaves no line. A failing handler call ends the listing at
 * once, after the text already written.
 */
#include "console/open_reports.h"

#include <cinttypes>
#include <cstdio>

#include "common/alloc_string.h"
#include "common/prop_ids.h"
#include "console/console_out_stream.h"
#include "console/prop_text.h"
#include "extract/open_archive.h"
#include "extract/registry.h"

namespace {

// The position in this table is the bit number, so the order must not change: bit 5 (0x20) is
// "Unexpected end of archive". A name added at the end extends the range of named bits through
// kNumFlagNames.
const char *const kFlagNames[] = {
    "Is not archive",
    "Headers Error",
    "Headers Error in encrypted archive. Wrong password?",
    "Unavailable start of archive",
    "Unconfirmed start of archive",
    "Unexpected end of archive",
    "There are data after the end of archive",
    "Unsupported method",
    "Unsupported feature",
    "Data Error",
    "CRC Error",
};
constexpr uint32_t kNumFlagNames = sizeof(kFlagNames) / sizeof(kFlagNames[0]);

// name = value, end of line; nothing when the value text is empty.
void PrintProperty(CConsoleOutStream &s, const UString &name, const UString &value) {
  if (value.empty())
    return;
  s << name << " = " << value;
  s.Endl();
}

void PrintProperty(CConsoleOutStream &s, const char *name, const UString &value) {
  PrintProperty(s, AsciiToU(name), value);
}

// Reads one property through get (which fills a variant) and prints it.
template <class Getter>
HRESULT PrintVariantProperty(CConsoleOutStream &s, PROPID id, const wchar_t *handlerName,
                             Getter &&get) {
  CPropVariant prop;
  // A failed read returns before anything is printed, so no half-written line is left.
  RINOK(get(&prop));
  PrintProperty(s, PropertyName(id, handlerName), PropertyValueText(id, prop));
  return S_OK;
}

// Every property the handler lists (count, then name, id and type of each),
// with the value get(id, value) gives.
template <class CountFn, class InfoFn, class ValueFn>
HRESULT PrintPropertyList(CConsoleOutStream &s, CountFn &&count, InfoFn &&info, ValueFn &&value) {
  uint32_t n = 0;
  RINOK(count(&n));
  for (uint32_t i = 0; i < n; i++) {
    BSTR name = nullptr;
    PROPID id = 0;
    VARTYPE vt = VT_EMPTY;
    RINOK(info(i, &name, &id, &vt));
    // The name returned by info belongs to this function. It is copied and freed before the value
    // is read, so the early return below cannot leak it. PropertyName uses the copy only for ids
    // outside its own table.
    const UString handlerName = name ? UString(name) : UString();
    FreeAllocString(name);
    RINOK(PrintVariantProperty(s, id, handlerName.c_str(), [&](PROPVARIANT *p) { return value(id, p); }));
  }
  return S_OK;
}

HRESULT PrintArchiveProperties(CConsoleOutStream &s, IInArchive *handler) {
  return PrintPropertyList(
      s, [&](uint32_t *n) { return handler->GetNumberOfArchiveProperties(n); },
      [&](uint32_t i, BSTR *name, PROPID *id, VARTYPE *vt) {
        return handler->GetArchivePropertyInfo(i, name, id, vt);
      },
      [&](PROPID id, PROPVARIANT *p) { return handler->GetArcProperty(id, p); });
}

// Properties of one item inside the archive that handler has open, as opposed to those of the
// archive itself.
HRESULT PrintItemProperties(CConsoleOutStream &s, IInArchive *handler, uint32_t index) {
  return PrintPropertyList(
      s, [&](uint32_t *n) { return handler->GetNumberOfProperties(n); },
      [&](uint32_t i, BSTR *name, PROPID *id, VARTYPE *vt) {
        return handler->GetPropertyInfo(i, name, id, vt);
      },
      [&](PROPID id, PROPVARIANT *p) { return handler->GetItemProperty(index, id, p); });
}

HRESULT PrintLevel(CConsoleOutStream &s, const CCodecs *codecs, const COpenedArchive &level) {
  s << "--\n";
  PrintProperty(s, "Path", level.Path);
  // A negative index means that no format failure was recorded, and no warning is printed.
  const int32_t failing = level.State.FailingFormatIndex;
  if (failing >= 0) {
    // When the recorded format is also the one that opened the file, the warning concerns the
    // offset; otherwise it names the other format that did not fit.
    if (failing == level.FormatIndex)
      s << "Warning: The archive is open with offset";
    else
      s << "Open WARNING: Can not open the file as [" << FormatName(codecs, failing)
        << "] archive";
    s.Endl();
  }
  PrintProperty(s, "Type", FormatName(codecs, level.FormatIndex));
  PrintErrorInfo(s, level.State);
  const int64_t offset = level.GlobalOffset();
  if (offset != 0)
    PrintProperty(s, "Offset", AsciiToU(std::to_string(offset)));
  // A level may have no handler; its path, type, flags and sizes from the state are still printed.
  // The physical size is requested by id here, apart from the enumerated properties.
  if (level.Handler) {
    RINOK(PrintVariantProperty(s, kpidPhySize, nullptr, [&](PROPVARIANT *p) {
      return level.Handler->GetArcProperty(kpidPhySize, p);
    }));
  }
  if (level.State.TailSize != 0)
    PrintProperty(s, "Tail Size", AsciiToU(std::to_string(level.State.TailSize)));
  if (level.Handler)
    RINOK(PrintArchiveProperties(s, level.Handler));
  return S_OK;
}

}  // namespace

AString ArcFlagsText(uint32_t flags) {
  AString text;
  // Each named bit is cleared from flags, so that only bits without a name remain for the hex
  // part. For 0x821 the result is "Is not archive", "Unexpected end of archive" and "0x800" on
  // three lines.
  for (uint32_t bit = 0; bit < kNumFlagNames; bit++) {
    const uint32_t mask = 1u << bit;
    if (flags & mask) {
      if (!text.empty())
        text += '\n';
      text += kFlagNames[bit];
      flags &= ~mask;
    }
  }
  if (flags != 0) {
    // The longest text is "0x" with 8 digits and the terminating zero, 11 bytes.
    char hex[16];
    std::snprintf(hex, sizeof(hex), "0x%" PRIX32, flags);
    if (!text.empty())
      text += '\n';
    text += hex;
  }
  return text;
}

void PrintFlagsReport(CConsoleOutStream &s, const char *title, uint32_t flags) {
  if (flags == 0)
    return;
  s << title;
  s.Endl();
  s << ArcFlagsText(flags);
  s.Endl();
}

void PrintErrorInfo(CConsoleOutStream &s, const COpenErrorState &state) {
  PrintFlagsReport(s, "ERRORS:", state.EffectiveErrorFlags());
  if (!state.ErrorMessage.empty())
    PrintProperty(s, "ERROR", state.ErrorMessage);
  PrintFlagsReport(s, "WARNINGS:", state.EffectiveWarningFlags());
  if (!state.WarningMessage.empty())
    PrintProperty(s, "WARNING", state.WarningMessage);
}

UString FormatNotice(const CCodecs *codecs, const COpenedArchive &level) {
  UString text = L"WARNING:\n" + level.Path;
  // Expects a level with a recorded failing format: unlike PrintLevel, this does not test for a
  // negative index.
  const int32_t failing = level.State.FailingFormatIndex;
  if (failing == level.FormatIndex) {
    text += L"\nThe archive is open with offset";
  } else {
    text += L"\nCan not open the file as [" + FormatName(codecs, failing) + L"] archive";
    text += L"\nThe file is open as [" + FormatName(codecs, level.FormatIndex) + L"] archive";
  }
  text += L"\n\n";
  return text;
}

void PrintOpenFailure(CConsoleOutStream &s, const CCodecs *codecs, const CArchiveChain &chain) {
  const int32_t failing = chain.FailedState.FailingFormatIndex;
  // A password request takes precedence over a failing format, because a wrong password is then
  // the likelier cause and the format message would mislead. The flags and messages of the failed
  // attempt follow in every case.
  if (chain.PasswordWasAsked) {
    s << "Can not open encrypted archive. Wrong password?";
  } else if (failing >= 0) {
    s << chain.FailedPath;
    s.Endl();
    s << "Open ERROR: Can not open the file as [" << FormatName(codecs, failing) << "] archive";
    s.Endl();
  } else {
    s << "Can not open the file as archive";
  }
  s << "\n\n";
  PrintErrorInfo(s, chain.FailedState);
}

HRESULT PrintArchiveListing(CConsoleOutStream &s, const CCodecs *codecs,
                            const CArchiveChain &chain) {
  for (size_t i = 0; i < chain.Levels.size(); i++) {
    const COpenedArchive &level = *chain.Levels[i];
    if (i != 0) {
      s << "----\n";
      const COpenedArchive &outer = *chain.Levels[i - 1];
      // SubFileIndex is an index into the enclosing archive, so the item's properties must be read
      // through the handler of the level before. With a negative index only the separator is
      // printed.
      if (outer.Handler && level.SubFileIndex >= 0)
        RINOK(PrintItemProperties(s, outer.Handler, static_cast<uint32_t>(level.SubFileIndex)));
    }
    RINOK(PrintLevel(s, codecs, level));
  }
  return S_OK;
}
