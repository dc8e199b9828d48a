// The subcommands of trsfx-pack. Each takes the arguments after its name
// and returns the exit code; failures throw CPackError (exit 2).
#pragma once

#include <string>
#include <vector>

int RunCreate(const std::vector<std::string> &args);
int RunList(const std::vector<std::string> &args);
int RunTest(const std::vector<std::string> &args);
int RunExtract(const std::vector<std::string> &args);

