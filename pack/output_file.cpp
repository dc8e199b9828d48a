/*
 * Writes an output under a temporary name and publishes it only on Commit. The constructor makes
 * the file and arms the signal handler, the caller writes through the descriptor, and the
 * destructor removes whatever was not committed. The handler cannot reach the object, so the name
 * is also kept in a global buffer. Signals are blocked while the file and that buffer change
 * together.
 */
#include "pack/output_file.h"

#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "pack/file_util.h"
#include "pack/pack_error.h"

namespace {

// The temporary file's name for the signal handler (one output at a time).
char g_TempPath[4096];

void RemoveTempAndDie(int sig) {
  if (g_TempPath[0] != 0)
    unlink(g_TempPath);
  // The signal is blocked while its handler runs, so the raised one is delivered on return and
  // ends the process with its default action.
  signal(sig, SIG_DFL);
  raise(sig);
}

void WatchSignals(bool on) {
  for (const int sig : {SIGINT, SIGTERM, SIGHUP}) {
    struct sigaction sa;
    std::memset(&sa, 0, sizeof(sa));
    sa.sa_handler = on ? RemoveTempAndDie : SIG_DFL;
    sigemptyset(&sa.sa_mask);
    sigaction(sig, &sa, nullptr);
  }
}

// When blocking, old receives the previous mask; when unblocking, it supplies the mask to restore.
void BlockSignals(bool block, sigset_t &old) {
  sigset_t set;
  sigemptyset(&set);
  for (const int sig : {SIGINT, SIGTERM, SIGHUP})
    sigaddset(&set, sig);
  if (block)
    pthread_sigmask(SIG_BLOCK, &set, &old);
  else
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

}  // namespace

COutputFile::COutputFile(const std::string &finalPath, bool replace)
    : finalPath_(finalPath), replace_(replace) {
  struct stat st;
  if (lstat(finalPath.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode))
      ThrowPackError(finalPath + " is a directory");
    if (!replace)
      ThrowPackError(finalPath + " exists (use --force to replace it)");
    replaced_ = CFileId::Of(st);
  }
  std::string name = finalPath;
  const size_t slash = name.rfind('/');
  name.insert(slash == std::string::npos ? 0 : slash + 1, ".");
  tempPath_ = name + ".tmpXXXXXX";
  // The handler's buffer needs room for the null too, so 4095 bytes is the longest name.
  if (tempPath_.size() >= sizeof(g_TempPath))
    ThrowPackError("output path is too long: " + finalPath);
  sigset_t old;
  // A signal between creating the file and recording its name would leave the file behind.
  BlockSignals(true, old);
  fd_ = mkostemp(&tempPath_[0], O_CLOEXEC);
  const int err = errno;
  if (fd_ >= 0) {
    std::memcpy(g_TempPath, tempPath_.c_str(), tempPath_.size() + 1);
    WatchSignals(true);
  }
  BlockSignals(false, old);
  if (fd_ < 0)
    ThrowSystemError("cannot create a file in " + DirectoryOf(finalPath), err);
}

COutputFile::~COutputFile() {
  if (fd_ >= 0)
    close(fd_);
  sigset_t old;
  BlockSignals(true, old);
  if (!committed_)
    unlink(tempPath_.c_str());
  g_TempPath[0] = 0;
  WatchSignals(false);
  BlockSignals(false, old);
}

// Needs the open descriptor, so call it before Commit.
std::vector<CFileId> COutputFile::Files() const {
  struct stat st;
  if (fstat(fd_, &st) != 0)
    ThrowSystemError("cannot read " + tempPath_, errno);
  std::vector<CFileId> files = {CFileId::Of(st)};
  if (replaced_)
    files.push_back(*replaced_);
  return files;
}

void COutputFile::Commit() {
  if (fchmod(fd_, 0755) != 0)
    ThrowSystemError("cannot make " + finalPath_ + " executable", errno);
  if (fsync(fd_) != 0)
    ThrowSystemError("cannot write " + finalPath_, errno);
  const int fd = fd_;
  // Cleared before closing, so the destructor does not close the descriptor again if close fails.
  fd_ = -1;
  if (close(fd) != 0)
    ThrowSystemError("cannot write " + finalPath_, errno);
  sigset_t old;
  BlockSignals(true, old);
  int rc;
  if (replace_)
    rc = rename(tempPath_.c_str(), finalPath_.c_str());
  else
    rc = renameat2(AT_FDCWD, tempPath_.c_str(), AT_FDCWD, finalPath_.c_str(), RENAME_NOREPLACE);
  const int err = errno;
  if (rc == 0)
    committed_ = true;
  BlockSignals(false, old);
  if (rc != 0) {
    if (err == EEXIST)
      ThrowPackError(finalPath_ + " exists (use --force to replace it)");
    ThrowSystemError("cannot create " + finalPath_, err);
  }
}
