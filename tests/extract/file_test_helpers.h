// Small helpers for the file-layer tests: wide paths, lstat/stat views.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "tests/support/test_support.h"
#include "common/strings.h"

namespace filetest {

using sfxtest::Narrow;
using sfxtest::Wide;

inline struct stat Lstat(const std::string &path) {
  struct stat st {};
  lstat(path.c_str(), &st);
  return st;
}
inline struct stat Stat(const std::string &path) {
  struct stat st {};
  stat(path.c_str(), &st);
  return st;
}
inline unsigned PermBits(const std::string &path) { return Lstat(path).st_mode & 07777; }
inline bool IsLink(const std::string &path) { return S_ISLNK(Lstat(path).st_mode); }
inline bool IsRegular(const std::string &path) { return S_ISREG(Lstat(path).st_mode); }
inline bool IsDirectory(const std::string &path) { return S_ISDIR(Lstat(path).st_mode); }

inline std::string LinkTarget(const std::string &path) {
  char buf[4096];
  const ssize_t n = readlink(path.c_str(), buf, sizeof(buf));
  return n < 0 ? std::string() : std::string(buf, static_cast<size_t>(n));
}

// Path of the running test program, for tests that start it again.
inline std::string SelfExe() { return LinkTarget("/proc/self/exe"); }

}  // namespace filetest
