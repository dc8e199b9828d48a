// `trsfx-pack help COMMAND`: the part of the usage summary about one
// command, so the summary stays the single text of the help.
#pragma once

#include <string>

// The lines of usage from the one that starts "  COMMAND " up to the next
// command's line (command lines are indented by two spaces, their options
// by more); empty when usage has no such command.
std::string UsageSection(const std::string &usage, const std::string &command);
