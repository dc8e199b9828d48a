#include "app/command_line.h"

#include <limits.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "common/own_image.h"
#include "common/wipe.h"
#include "extract/file_names.h"

namespace {

// putenv keeps a reference: the buffer lives until the process ends.
char g_HomeDirEntry[4096];

// The program reads the variable from inside the temporary directory, so
// the directory is absolute: the one holding the stub's own file.
void SetHomeDirVariable(const char *arg0) {
  const AString own = OwnFilePath(arg0 ? AString(arg0) : AString());
  char buf[PATH_MAX + 1];
  AString full;
  if (!own.empty() && realpath(own.c_str(), buf)) {
    full = buf;
  } else if (!own.empty() && own[0] != '/' && getcwd(buf, sizeof(buf))) {
    full = AString(buf) + "/" + own;
  } else {
    full = own;
  }
  AString dir, name;
  SplitDirAndName(full, dir, name);
  if (dir.empty() || dir.back() != '/')
    dir += '/';
  std::snprintf(g_HomeDirEntry, sizeof(g_HomeDirEntry), "Z7IRA_HOME_DIR=%s", dir.c_str());
  putenv(g_HomeDirEntry);
}

wchar_t FoldAscii(wchar_t c) { return (c >= L'A' && c <= L'Z') ? static_cast<wchar_t>(c - L'A' + L'a') : c; }

}  // namespace

void SplitCommandLine(int argc, char **argv, UStringVector &list) {
  SetHomeDirVariable(argc > 0 ? argv[0] : nullptr);
  // The user's locale; names convert through it whatever its name, since
  // LocaleConversion is on from start-up unless "-no-utf16" turns it off.
  setlocale(LC_ALL, "");
  list.clear();
  for (int j = 0; j < argc; j++) {
    char *arg = argv[j];
    if (j <= 2 && std::strcmp(arg, "-no-utf16") == 0) {
      LocaleConversion = false;
      continue;
    }
    if (j <= 2 && std::strcmp(arg, "-utf16") == 0) {
      LocaleConversion = true;
      continue;
    }
    UString wide = NarrowToWide(arg);
    if (!wide.empty())
      list.push_back(std::move(wide));
    // Hide password-like values from anyone who reads the child's command line.
    const size_t len = std::strlen(arg);
    if (len > 2 && arg[0] == '-' && (arg[1] == 'p' || arg[1] == 'P'))
      std::memset(arg + 2, '*', len - 2);
  }
}

CStubOptions ParseStubOptions(const UStringVector &list, void (*onSilent)()) {
  CStubOptions opts;
  if (list.empty())
    return opts;
  opts.OwnPath = list[0];
  for (size_t i = 1; i < list.size(); i++) {
    // The entry, without the quotes around it, read in place: a password
    // is copied only into the options.
    const UString &whole = list[i];
    const bool quoted = whole.size() > 2 && whole[0] == L'"';
    const size_t start = quoted ? 1 : 0;
    const size_t size = quoted ? whole.size() - 2 : whole.size();
    if (size < 2 || (whole[start] != L'-' && whole[start] != L'/'))
      continue;
    switch (FoldAscii(whole[start + 1])) {
      case L'k':
        WipeString(opts.Password);
        if (size > 3)
          opts.Password.assign(whole, start + 3, size - 3);
        break;
      case L's':
        if (!opts.Silent) {
          opts.Silent = true;
          if (onSilent)
            onSilent();
        }
        break;
      default:
        break;
    }
  }
  return opts;
}
