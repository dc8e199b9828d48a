/*
 * Turns key/value pairs into the installer's configuration text and throws unless that text reads
 * back as the same pairs. Each pair is checked, then escaped and appended as one line. The
 * finished text then goes through the parser, and the parsed pairs are compared with the entries
 * one by one, in order.
 */
#include "pack/config_text.h"

#include "common/config_markers.h"
#include "common/utf8.h"
#include "config/config_block.h"
#include "pack/pack_error.h"
#include "pack/source_tree.h"

namespace {

// The backslash itself is escaped too: otherwise a value holding a backslash followed by n would
// come back as a line break. The value a"b is written as a\"b.
std::string Escape(const std::string &value) {
  std::string out;
  for (const char c : value) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '"': out += "\\\""; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      default: out += c; break;
    }
  }
  return out;
}

void CheckKey(const std::string &key) {
  if (key.empty())
    ThrowPackError("configuration key is empty");
  for (const char c : key) {
    // Where char is signed, UTF-8 bytes from 0x80 up are negative and would count as control
    // characters without this cast.
    const unsigned char u = static_cast<unsigned char>(c);
    if (u <= 0x20 || c == '=' || c == '"' || c == ';')
      ThrowPackError("configuration key \"" + key + "\" may not hold blanks, control characters, '=', '\"' or ';'");
  }
  if (!IsValidUtf8(key))
    ThrowPackError("configuration key is not UTF-8: " + key);
}

void CheckValue(const std::string &key, const std::string &value) {
  if (!IsValidUtf8(value))
    ThrowPackError("value of " + key + " is not UTF-8");
  if (value.find('\0') != std::string::npos)
    ThrowPackError("value of " + key + " holds a zero byte");
  if (value.find(std::string(kConfigEndMarker, kConfigEndMarkerSize)) != std::string::npos)
    ThrowPackError("value of " + key + " holds the block's end marker " + kConfigEndMarker);
}

}  // namespace

std::string BuildConfigText(const CConfigEntries &entries) {
  std::string text;
  for (const auto &kv : entries) {
    CheckKey(kv.first);
    CheckValue(kv.first, kv.second);
    text += kv.first + "=\"" + Escape(kv.second) + "\"\n";
  }
  // Read it back as the stub will, so that what ships is what was asked.
  std::vector<CConfigPair> pairs;
  // Equal counts are needed before the loop below, which uses one index for both lists.
  if (!ParseConfigText(text, pairs) || pairs.size() != entries.size())
    ThrowPackError("the configuration text does not parse back");
  for (size_t i = 0; i < pairs.size(); i++) {
    UString key, value;
    Utf8ToWide(entries[i].first, key);
    Utf8ToWide(entries[i].second, value);
    if (pairs[i].Key != key || pairs[i].Value != value)
      ThrowPackError("the configuration value of " + entries[i].first + " does not parse back");
  }
  return text;
}
