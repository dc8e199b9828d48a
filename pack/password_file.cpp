/*
 * Reads a file's first line into a string reserved at full size, then wipes the read buffer and
 * settles every outcome at the end. Failures are sorted out only after the descriptor is closed
 * and the rejected text wiped.
 */
#include "pack/password_input.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "common/wipe.h"
#include "pack/pack_error.h"

std::string ReadPasswordFile(const std::string &path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    ThrowSystemError("--password-file: cannot open " + path, errno);
  // Room for the longest line from the start: a growing string would
  // leave copies of the password in freed memory.
  std::string line;
  line.reserve(kMaxPasswordBytes + 1);
  char buf[512];
  int err = 0;
  bool ended = false;
  // One byte beyond the limit is accepted, leaving room for a "\r": 4096 bytes plus "\r" fill
  // 4097, and removing it gives a valid length.
  while (!ended && line.size() <= kMaxPasswordBytes) {
    const ssize_t n = read(fd, buf, sizeof(buf));
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0)
      err = errno;
    if (n <= 0)
      break;
    const char *end = static_cast<const char *>(std::memchr(buf, '\n', static_cast<size_t>(n)));
    ended = end != nullptr;
    const size_t take = ended ? static_cast<size_t>(end - buf) : static_cast<size_t>(n);
    // Capped so that the string never outgrows its reservation: with 4096 bytes held, at most one
    // more is added.
    line.append(buf, std::min(take, kMaxPasswordBytes + 1 - line.size()));
  }
  WipeBytes(buf, sizeof(buf));
  close(fd);
  if (!line.empty() && line.back() == '\r')
    line.pop_back();
  const bool tooLong = line.size() > kMaxPasswordBytes;
  if (err != 0 || tooLong || line.empty())
    WipeString(line);
  if (err != 0)
    ThrowSystemError("--password-file: cannot read " + path, err);
  if (tooLong)
    ThrowPackError("--password-file " + path + ": the first line is longer than " +
                   std::to_string(kMaxPasswordBytes) + " bytes");
  if (line.empty())
    ThrowPackError("--password-file " + path + ": the first line is empty");
  return line;
}
