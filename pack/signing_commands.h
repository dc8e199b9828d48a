// The signing subcommands of trsfx-pack (the others are in commands.h).
// Each takes the arguments after its name and returns the exit code;
// failures throw CPackError (exit 2).
#pragma once

#include <string>
#include <vector>

int RunKeygen(const std::vector<std::string> &args);
int RunSign(const std::vector<std::string> &args);
int RunVerify(const std::vector<std::string> &args);

// For create --sign: signs the finished installer on fd (its first
// contentSize bytes) with the key; `name` is for messages.
void SignWrittenInstaller(int fd, uint64_t contentSize, const class CPrivateKey &key, const std::string &name);
