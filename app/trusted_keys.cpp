/*
 * Builds the signing policy from a directory of key files. The directory is checked first through
 * its open descriptor, then each file through its own, so the checks and the reads concern the
 * same object. Results gather apart from the policy returned on refusal, so one file with the
 * wrong owner or mode discards the keys already read.
 */
#include "app/trusted_keys.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

constexpr size_t kMaxKeyFileSize = 65536;

// Owned by root, written by no one else.
bool RootOnly(const struct stat &st) { return st.st_uid == 0 && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0; }

std::string Ignored(const std::string &dir, const std::string &why) {
  return "Warning: " + dir + " is ignored: " + why;
}

// Reads a small file opened for reading; false when it is larger.
bool ReadSmall(int fd, std::string &text) {
  char buf[4096];
  for (;;) {
    const ssize_t n = read(fd, buf, sizeof(buf));
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0)
      return false;
    if (n == 0)
      return true;
    text.append(buf, static_cast<size_t>(n));
    // Tested after appending: exactly 65536 bytes pass, 65537 fail, and text never grows past
    // 65536 + 4096.
    if (text.size() > kMaxKeyFileSize)
      return false;
  }
}

}  // namespace

bool CTrustPolicy::Trusts(const CPublicKey &key) const {
  for (const CPublicKey &k : Keys)
    if (k == key)
      return true;
  return false;
}

CTrustPolicy ReadTrustPolicy(const std::string &dir) {
  CTrustPolicy policy;
  const int dirFd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
  if (dirFd < 0) {
    // A missing directory just means no policy, so it leaves no note.
    if (errno != ENOENT)
      policy.Notes.push_back(Ignored(dir, std::strerror(errno)));
    return policy;
  }
  // On success the listing owns dirFd and closedir closes it; only the failure path closes it
  // directly.
  DIR *listing = fdopendir(dirFd);
  if (!listing) {
    policy.Notes.push_back(Ignored(dir, std::strerror(errno)));
    close(dirFd);
    return policy;
  }
  struct stat st;
  if (fstat(dirFd, &st) != 0 || !RootOnly(st)) {
    policy.Notes.push_back(Ignored(dir, "it must belong to root and be writable by root alone"));
    closedir(listing);
    return policy;
  }
  CTrustPolicy read;
  std::vector<std::string> badFiles;
  while (const dirent *entry = readdir(listing)) {
    const std::string name = entry->d_name;
    if (name.empty() || name[0] == '.')
      continue;
    // Not followed: a link could lead to a file someone else may write.
    struct stat entrySt;
    if (fstatat(dirFd, name.c_str(), &entrySt, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(entrySt.st_mode))
      continue;
    // The entry may have been replaced since fstatat; O_NONBLOCK keeps a FIFO from stalling the
    // open, and fstat checks what was really opened.
    const int fd = openat(dirFd, name.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    if (fd < 0 || fstat(fd, &entrySt) != 0 || !S_ISREG(entrySt.st_mode) || !RootOnly(entrySt)) {
      if (fd >= 0)
        close(fd);
      policy.Notes.push_back(Ignored(dir, name + " must belong to root and be writable by root alone"));
      closedir(listing);
      return policy;
    }
    // Set before parsing: a lone file without a key still gives an active policy, whose Trusts is
    // false for every key.
    read.Active = true;
    std::string text, why;
    CPublicKey key;
    if (ReadSmall(fd, text) && ParsePublicKeyPem(text, key, why))
      read.Keys.push_back(key);
    else
      badFiles.push_back(name);
    close(fd);
  }
  closedir(listing);
  for (const std::string &name : badFiles)
    read.Notes.push_back("Warning: " + dir + "/" + name + " is not an Ed25519 public key; it trusts no installer");
  return read;
}
