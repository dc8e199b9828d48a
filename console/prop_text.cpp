/*
 * Converts archive property ids and variant values into display text. PropertyValueText first
 * sorts by variant type: strings, booleans, times and signed numbers are finished there, while
 * unsigned numbers are widened to 64 bits and then formatted by property id. Attributes, Unix
 * modes, CRCs, addresses and inodes have their own forms, and other numbers are plain decimal. An
 * empty result means there is nothing to show.
 */
#include "console/prop_text.h"

#include <cinttypes>
#include <cstdio>
#include <ctime>

#include "common/file_time.h"

namespace {

// Indexed directly by property id, so each entry must keep its place, including the repeated
// "Errors".
const char *const kPropNames[] = {
    "0", "1", "2", "Path", "Name", "Extension", "Folder", "Size", "Packed Size", "Attributes",
    "Created", "Accessed", "Modified", "Solid", "Commented", "Encrypted", "Split Before",
    "Split After", "Dictionary Size", "CRC", "Type", "Anti", "Method", "Host OS", "File System",
    "User", "Group", "Block", "Comment", "Position", "Path Prefix", "Folders", "Files",
    "Version", "Volume", "Multivolume", "Offset", "Links", "Blocks", "Volumes", "Time Type",
    "64-bit", "Big-endian", "CPU", "Physical Size", "Headers Size", "Checksum",
    "Characteristics", "Virtual Address", "ID", "Short Name", "Creator Application",
    "Sector Size", "Mode", "Symbolic Link", "Error", "Total Size", "Free Space", "Cluster Size",
    "Label", "Local Name", "Provider", "NT Security", "Alternate Stream", "Aux", "Deleted",
    "Tree", "SHA-1", "SHA-256", "Error Type", "Errors", "Errors", "Warnings", "Warning",
    "Streams", "Alternate Streams", "Alternate Streams Size", "Virtual Size", "Unpack Size",
    "Total Physical Size", "Volume Index", "SubType", "Short Comment", "Code Page",
    "Is not archive type", "Physical Size can't be detected", "Zeros Tail Is Allowed",
    "Tail Size", "Embedded Stub Size", "Link", "Hard Link", "iNode", "Stream ID", "Read-only",
    "Out Name", "Copy Link",
};
// This catches a missing or extra name, but not two names that were swapped.
static_assert(sizeof(kPropNames) / sizeof(kPropNames[0]) == 96, "names of ids 0 to 95");

// digits is a minimum width filled with zeros: Hex(0x1F, 8) is "0000001F", while Hex(0x1F, 1) is
// "1F". A 64-bit value needs at most 16 digits, well within the buffer.
AString Hex(uint64_t v, int digits) {
  char buf[32];
  std::snprintf(buf, sizeof(buf), "%0*" PRIX64, digits, v);
  return buf;
}

}  // namespace

UString PropertyName(PROPID id, const wchar_t *handlerName) {
  // Ids in the table ignore the handler's name; for others that name is used, and the bare number
  // is the last resort.
  if (id < sizeof(kPropNames) / sizeof(kPropNames[0]))
    return AsciiToU(kPropNames[id]);
  if (handlerName && *handlerName)
    return handlerName;
  return AsciiToU(std::to_string(id));
}

// Builds text in the style of ls. Bits 12-15 select the type letter and the nine bits below the
// special ones give the permissions: octal 0100755 has type 8, "-", and becomes "-rwxr-xr-x";
// octal 040755 has type 4 and starts with "d".
AString UnixModeString(uint32_t mode) {
  static const char kTypes[] = "0pc3d5b7-9lBsDEF";
  AString s(1, kTypes[(mode >> 12) & 15]);
  static const char kRwx[] = "rwx";
  for (int i = 8; i >= 0; i--)
    s += (mode & (1u << i)) ? kRwx[(8 - i) % 3] : '-';
  // Set-user-ID, set-group-ID and sticky replace the execute letters.
  struct Special { uint32_t Bit; size_t Pos; char Letter; };
  static const Special kSpecial[] = {{04000, 3, 's'}, {02000, 6, 's'}, {01000, 9, 't'}};
  for (const Special &sp : kSpecial) {
    if (mode & sp.Bit) {
      // A lower-case letter means the execute bit is set as well, a capital that it is not: octal
      // 0104644 gives "-rwSr--r--". The positions count the type letter at index 0.
      const bool exec = s[sp.Pos] != '-';
      s[sp.Pos] = exec ? sp.Letter : static_cast<char>(sp.Letter - 'a' + 'A');
    }
  }
  // Bits above the 16-bit mode are shown in hex rather than dropped.
  if (mode & ~0xFFFFu)
    s += " " + Hex(mode & ~0xFFFFu, 8);
  return s;
}

// The low 16 bits are single-letter attributes, and a non-zero upper half is read as a Unix mode:
// 0x81ED0020 gives "A -rwxr-xr-x".
AString AttributesString(uint32_t attrib) {
  static const char kLetters[] = "RHS8DAdNTsLCOnE_";
  AString s;
  for (int i = 0; i < 16; i++)
    if (i != 7 && (attrib & (1u << i)))
      s += kLetters[i];
  if (attrib >> 16)
    s += " " + UnixModeString(attrib >> 16);
  return s;
}

bool FileTimeToLocalText(const FILETIME &ft, AString &text) {
  const time_t now = time(nullptr);
  tm nowTm;
  if (!localtime_r(&now, &nowTm))
    return false;
  // The zone offset in force now is applied to every time, so a summer date viewed in winter shows
  // with the winter offset. gmtime_r then only splits the shifted seconds, without applying a zone
  // a second time.
  const int64_t seconds = UnixSecondsOfFileTime(ft.Value()) + nowTm.tm_gmtoff;
  const time_t local = static_cast<time_t>(seconds);
  tm t;
  if (!gmtime_r(&local, &t))
    return false;
  char buf[64];
  std::snprintf(buf, sizeof(buf), "%04d-%02d-%02d %02d:%02d:%02d", t.tm_year + 1900, t.tm_mon + 1,
                t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
  text = buf;
  return true;
}

UString PropertyValueText(PROPID id, const PROPVARIANT &value) {
  uint64_t number = 0;
  switch (value.vt) {
    case VT_EMPTY: return UString();
    // A null string counts as empty text.
    case VT_BSTR: return value.bstrVal ? UString(value.bstrVal) : UString();
    case VT_BOOL: return value.boolVal != 0 ? L"+" : L"-";
    case VT_FILETIME: {
      AString text;
      return FileTimeToLocalText(value.filetime, text) ? AsciiToU(text) : UString();
    }
    case VT_I4: return AsciiToU(std::to_string(value.lVal));
    case VT_I8: return AsciiToU(std::to_string(value.hVal));
    case VT_UI1: number = value.bVal; break;
    case VT_UI2: number = value.uiVal; break;
    case VT_UI4: number = value.ulVal; break;
    case VT_UI8: number = value.uhVal; break;
    // An unhandled type shows its number, so the property still appears in a listing.
    default: return AsciiToU("?:" + std::to_string(value.vt));
  }
  switch (id) {
    case 9:  // attributes
      // The special form needs a 32-bit value; any other unsigned width falls through to decimal
      // below.
      if (value.vt == VT_UI4)
        return AsciiToU(AttributesString(value.ulVal));
      break;
    case 19:  // CRC
      if (value.vt == VT_UI4)
        return AsciiToU(Hex(number, 8));
      break;
    case 48:  // virtual address
      return AsciiToU("0x" + Hex(number, 1));
    case 53:  // Unix mode
      if (value.vt == VT_UI4)
        return AsciiToU(UnixModeString(value.ulVal));
      break;
    case 91:  // inode: device part and node number
      // The top 16 bits are the device part and the low 48 the node: 0x0002000000000005 prints as
      // "2-5".
      return AsciiToU(std::to_string(number >> 48) + "-" +
                      std::to_string(number & ((static_cast<uint64_t>(1) << 48) - 1)));
    default: break;
  }
  return AsciiToU(std::to_string(number));
}
