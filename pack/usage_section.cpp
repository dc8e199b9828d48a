/*
 * Cuts one command's part out of the usage text in a single pass over its lines: a command line or
 * a blank line ends the section being copied or, before that, decides whether one starts.
 */
#include "pack/usage_section.h"

#include <sstream>

namespace {

// A command's line: two spaces, then a lower-case letter.
bool IsCommandLine(const std::string &line) {
  return line.size() > 2 && line.compare(0, 2, "  ") == 0 && line[2] >= 'a' && line[2] <= 'z';
}

bool NamesCommand(const std::string &line, const std::string &command) {
  // For "sign" end is 6, so "  sign FILE" matches and "  signer" does not.
  const size_t end = 2 + command.size();
  return line.compare(2, command.size(), command) == 0 && (line.size() == end || line[end] == ' ');
}

}  // namespace

std::string UsageSection(const std::string &usage, const std::string &command) {
  std::istringstream in(usage);
  std::string line, section;
  bool inside = false;
  while (std::getline(in, line)) {
    if (IsCommandLine(line) || line.empty()) {
      if (inside)
        break;
      inside = IsCommandLine(line) && NamesCommand(line, command);
    }
    if (inside)
      section += line + "\n";
  }
  return section;
}
