// A file's identity on the system: the same file whatever path reaches it.
#pragma once

#include <sys/stat.h>

#include <cstdint>

struct CFileId {
  uint64_t Dev = 0;
  uint64_t Ino = 0;

  static CFileId Of(const struct stat &st) {
    return {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
  }
  bool operator==(const CFileId &o) const { return Dev == o.Dev && Ino == o.Ino; }
};
