/*
 * Implements printing to a C FILE and the two global streams. Open and Attach both go through
 * Close, so an owned file is released before another takes its place, and each printing method
 * checks for a file first.
 */
#include "console/console_out_stream.h"

#include <cinttypes>

#include "extract/file_names.h"

CConsoleOutStream g_ConsoleOut;
CConsoleOutStream g_ConsoleErr;

bool CConsoleOutStream::Open(const char *path, const char *mode) {
  Close();
  file_ = std::fopen(path, mode);
  // After a failed open the stream is closed and owns nothing.
  owned_ = file_ != nullptr;
  return owned_;
}

void CConsoleOutStream::Attach(FILE *file, bool owned) {
  Close();
  file_ = file;
  owned_ = owned && file != nullptr;
}

bool CConsoleOutStream::Close() {
  FILE *file = file_;
  const bool owned = owned_;
  // Both fields are reset before fclose, so a second Close, such as the destructor's, finds
  // nothing to close.
  file_ = nullptr;
  owned_ = false;
  return !owned || !file || std::fclose(file) == 0;
}

void CConsoleOutStream::Flush() {
  if (file_)
    std::fflush(file_);
}

void CConsoleOutStream::Print(const char *s) {
  if (file_ && s)
    std::fputs(s, file_);
}

void CConsoleOutStream::Print(const wchar_t *s) {
  if (file_ && s)
    Print(UString(s));
}

void CConsoleOutStream::Print(const UString &s) {
  if (!file_)
    return;
  const AString narrow = WideToNarrow(s);
  // Written by length, as fputs would stop at a NUL inside the text.
  Write(narrow.data(), narrow.size());
}

void CConsoleOutStream::PrintUInt64(uint64_t v) {
  if (file_)
    std::fprintf(file_, "%" PRIu64, v);
}

void CConsoleOutStream::PrintInt64(int64_t v) {
  if (file_)
    std::fprintf(file_, "%" PRId64, v);
}

void CConsoleOutStream::Write(const char *data, size_t len) {
  if (file_ && len)
    std::fwrite(data, 1, len, file_);
}
