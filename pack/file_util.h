// Plain POSIX file helpers of the tool; every failure throws CPackError
// naming the file and the system's reason.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Reads the whole file.
std::string ReadWholeFile(const std::string &path);
// Writes all bytes at the descriptor's position; `name` is for messages.
void WriteAll(int fd, const void *data, size_t size, const std::string &name);
void WriteAllAt(int fd, const void *data, size_t size, uint64_t offset, const std::string &name);
// The directory part of a path ("." when there is none).
std::string DirectoryOf(const std::string &path);
// Absolute path of this program's file (from /proc/self/exe).
std::string OwnExecutablePath();
