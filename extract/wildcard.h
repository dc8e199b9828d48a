// Wildcard matching shared by file lookups and the item selection: '*'
// matches any run of characters (also none), '?' exactly one.
#pragma once

namespace NExtract {

// Greedy scan; on a mismatch the last '*' takes one more character.
template <class Char, class Same>
bool MatchWildcardWith(const Char *name, const Char *pattern, Same &&same) {
  const Char *starPattern = nullptr;
  const Char *starName = nullptr;
  while (*name) {
    if (*pattern == Char('*')) {
      starPattern = ++pattern;
      starName = name;
    } else if (*pattern && (*pattern == Char('?') || same(*pattern, *name))) {
      pattern++;
      name++;
    } else if (starPattern) {
      pattern = starPattern;
      name = ++starName;
    } else {
      return false;
    }
  }
  while (*pattern == Char('*'))
    pattern++;
  return *pattern == Char(0);
}

}  // namespace NExtract
