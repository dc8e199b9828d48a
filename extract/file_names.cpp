/*
 * Converts path names between UTF-16 wide text and the narrow bytes that system calls take, and
 * splits narrow paths into directory and name. Both directions try the C library's converters when
 * LocaleConversion is set and otherwise use one byte per character. ToUnixName and Latin1FormOf
 * build on these conversions, so the flag and the C locale must be settled first, or one name can
 * yield different bytes.
 */
#include "extract/file_names.h"

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "common/wipe.h"

bool LocaleConversion = false;

namespace {

AString Latin1FromWide(const std::wstring &w) {
  AString out;
  out.reserve(w.size());
  for (const wchar_t c : w)
    out.push_back(static_cast<unsigned>(c) < 256 ? static_cast<char>(c) : '?');
  return out;
}

UString WideFromBytes(const AString &n) {
  UString out;
  out.reserve(n.size());
  for (const char c : n)
    out.push_back(static_cast<wchar_t>(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace

AString WideToNarrow(const UString &w) {
  const std::wstring joined = JoinSurrogates(w);
  if (LocaleConversion && !joined.empty()) {
    // Six bytes per character plus the terminator: 10 characters get 61 bytes.
    std::vector<char> buf(joined.size() * 6 + 1);
    const size_t n = wcstombs(buf.data(), joined.c_str(), buf.size());
    if (n != static_cast<size_t>(-1))
      return AString(buf.data(), n);
  }
  return Latin1FromWide(joined);
}

UString NarrowToWide(const AString &n) {
  if (LocaleConversion && !n.empty()) {
    // Each wide character uses up at least one byte, so the byte count plus a terminator is
    // enough.
    std::vector<wchar_t> buf(n.size() + 1);
    const size_t count = mbstowcs(buf.data(), n.c_str(), buf.size());
    UString out;
    if (count != static_cast<size_t>(-1)) {
      out.reserve(count);
      for (size_t i = 0; i < count; i++)
        AppendUtf16(out, static_cast<uint32_t>(buf[i]));
    }
    // The text may be a password from the command line: no copy of it is
    // left in freed memory.
    WipeBytes(buf.data(), buf.size() * sizeof(wchar_t));
    if (count != static_cast<size_t>(-1))
      return out;
  }
  return WideFromBytes(n);
}

// In a UTF-8 locale the bytes C3 A9 read back as U+00E9 and come out as the single byte E9.
bool Latin1FormOf(const AString &name, AString &bytes) {
  const int savedErrno = errno;
  bytes.clear();
  for (const wchar_t c : NarrowToWide(name)) {
    if (static_cast<uint32_t>(c) >= 256) {
      errno = savedErrno;
      return false;
    }
    bytes.push_back(static_cast<char>(c));
  }
  errno = savedErrno;
  return true;
}

AString ToUnixName(const UString &w) {
  AString n = WideToNarrow(w);
  if (n.size() >= 2 && n[0] == 'c' && n[1] == ':')
    n.erase(0, 2);
  return n;
}

void SplitDirAndName(const AString &path, AString &dir, AString &name) {
  size_t slash = path.rfind('/');
  if (slash == AString::npos) {
    dir = ".";
    name = path.empty() ? AString(".") : path;
    return;
  }
  if (slash == path.size() - 1) {
    // Trailing slashes: strip the run and split what is left.
    const size_t last = path.find_last_not_of('/');
    if (last == AString::npos) {
      dir = "/";
      name = "/";
      return;
    }
    // Recurses once at most, since the shortened path no longer ends in a slash: "a/b//" is split
    // as "a/b".
    SplitDirAndName(path.substr(0, last + 1), dir, name);
    return;
  }
  name = path.substr(slash + 1);
  // Skips a run of slashes before the name: "a//b" gives "a", and "//b" gives "/".
  const size_t dirEnd = path.find_last_not_of('/', slash);
  dir = (dirEnd == AString::npos) ? AString("/") : path.substr(0, dirEnd + 1);
}
