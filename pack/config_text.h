// The configuration block's text built from key/value pairs, and checked
// by parsing it back the way the stub does.
#pragma once

#include <string>
#include <utility>
#include <vector>

using CConfigEntries = std::vector<std::pair<std::string, std::string>>;

// Key="Value" lines with the escapes the parser resolves. Throws
// CPackError for a key the parser cannot read back (empty, with blanks,
// '=', '"' or ';'), text that is not UTF-8, or a value holding the
// block's end marker.
std::string BuildConfigText(const CConfigEntries &entries);
