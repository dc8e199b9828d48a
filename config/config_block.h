// The configuration block appended to the stub's own file: the scan that
// finds it, the key/value text parser and the key lookup.
#pragma once

#include <cstddef>
#include <vector>

#include "common/strings.h"

struct CConfigPair {
  UString Key;
  UString Value;
};

// Scans the file for the block (the second start marker). False when the
// file cannot be opened or read, or the block holds a zero byte; true with
// an empty text when there is no block.
bool ReadConfigBlock(const UString &fileName, AString &text);
// The scan reads the file in steps of this many bytes (large enough that
// passing the stub image takes a few dozen reads).
constexpr size_t kConfigScanStepSize = 64 * 1024;

// Parses key="value" pairs (blanks, ';' comments, backslash escapes,
// UTF-8; a byte order mark at the start is skipped). False on a syntax or
// encoding error.
bool ParseConfigText(const AString &text, std::vector<CConfigPair> &pairs);

// Index of the first pair with exactly this key, or -1.
int FindConfigPair(const std::vector<CConfigPair> &pairs, const UString &key);
// Value of that pair, or empty.
UString GetConfigValue(const std::vector<CConfigPair> &pairs, const UString &key);

