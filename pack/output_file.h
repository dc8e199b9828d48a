// The installer being written: a temporary file next to its final name,
// renamed into place when complete and removed otherwise (also when the
// tool is interrupted by SIGINT, SIGTERM or SIGHUP).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "pack/file_id.h"

class COutputFile {
 public:
  // Throws CPackError when the final name exists (unless replace) or is a
  // directory, or the temporary file cannot be made.
  COutputFile(const std::string &finalPath, bool replace);
  ~COutputFile();  // removes the temporary file unless committed
  COutputFile(const COutputFile &) = delete;
  COutputFile &operator=(const COutputFile &) = delete;

  int Fd() const { return fd_; }
  const std::string &Name() const { return finalPath_; }
  // The files that are this output: the temporary file and what the final
  // name held when the output was opened (it is replaced).
  std::vector<CFileId> Files() const;
  // Makes the file executable, flushes it to disk and gives it its name.
  void Commit();

 private:
  std::string finalPath_;
  std::string tempPath_;
  std::optional<CFileId> replaced_;
  int fd_ = -1;
  bool replace_;
  bool committed_ = false;
};
