#include "config/config_block.h"

#include <cstring>

#include "common/utf8.h"

namespace {

bool IsBlank(unsigned char c) { return c == 0x00 || c == 0x09 || c == 0x0A || c == 0x0D || c == 0x20; }

// Skips blanks and comments; true when a token starts at pos.
bool SkipToToken(const AString &text, size_t &pos) {
  while (pos < text.size()) {
    const unsigned char c = static_cast<unsigned char>(text[pos]);
    if (IsBlank(c)) {
      pos++;
    } else if (c == ';') {
      const size_t lf = text.find('\n', pos);
      pos = (lf == AString::npos) ? text.size() : lf + 1;
    } else {
      return true;
    }
  }
  return false;
}

}  // namespace

bool ParseConfigText(const AString &text, std::vector<CConfigPair> &pairs) {
  pairs.clear();
  // Editors may start a UTF-8 text with a byte order mark; it is no part
  // of the first key. A block written as the start marker and a line
  // break, then such a file, has it after the line breaks.
  size_t pos = text.find_first_not_of("\r\n");
  if (pos != AString::npos && text.compare(pos, 3, "\xEF\xBB\xBF") == 0)
    pos += 3;
  else
    pos = 0;
  const size_t end = text.size();
  while (SkipToToken(text, pos)) {
    const size_t keyStart = pos;
    while (pos < end && text[pos] != '=' && !IsBlank(static_cast<unsigned char>(text[pos])))
      pos++;
    CConfigPair pair;
    if (pos == keyStart || !Utf8ToWide(text.substr(keyStart, pos - keyStart), pair.Key))
      return false;
    if (!SkipToToken(text, pos) || text[pos] != '=')
      return false;
    pos++;
    if (!SkipToToken(text, pos) || text[pos] != '"')
      return false;
    pos++;
    AString raw;
    for (;;) {
      if (pos >= end)
        return false;  // unterminated value
      const char c = text[pos++];
      if (c == '"')
        break;
      if (c != '\\') {
        raw.push_back(c);
        continue;
      }
      if (pos >= end)
        return false;  // a backslash as the last byte
      const char e = text[pos++];
      switch (e) {
        case 'n': raw.push_back('\n'); break;
        case 't': raw.push_back('\t'); break;
        case '\\': raw.push_back('\\'); break;
        case '"': raw.push_back('"'); break;
        default:
          raw.push_back('\\');
          raw.push_back(e);
          break;
      }
    }
    if (!Utf8ToWide(raw, pair.Value))
      return false;
    pairs.push_back(std::move(pair));
  }
  return true;
}

int FindConfigPair(const std::vector<CConfigPair> &pairs, const UString &key) {
  for (size_t i = 0; i < pairs.size(); i++)
    if (pairs[i].Key == key)
      return static_cast<int>(i);
  return -1;
}

UString GetConfigValue(const std::vector<CConfigPair> &pairs, const UString &key) {
  const int i = FindConfigPair(pairs, key);
  return i < 0 ? UString() : pairs[static_cast<size_t>(i)].Value;
}
