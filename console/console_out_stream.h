// A text stream for console reports: a C FILE that the stream may own.
// Printing to a stream that holds no file does nothing, so a report can
// never fail because its destination could not be opened.
#pragma once

#include <cstdint>
#include <cstdio>

#include "common/strings.h"

class CConsoleOutStream {
 public:
  CConsoleOutStream() = default;
  ~CConsoleOutStream() { Close(); }
  CConsoleOutStream(const CConsoleOutStream &) = delete;
  CConsoleOutStream &operator=(const CConsoleOutStream &) = delete;

  // Closes an owned file first; the stream owns the new file when the
  // open succeeded.
  bool Open(const char *path, const char *mode = "wt");
  // Closes an owned file first, then writes to file (none: prints
  // nothing); owned: Close will close it.
  void Attach(FILE *file, bool owned);
  // Closes an owned file and lets go of any file; true when nothing was
  // owned or fclose succeeded.
  bool Close();
  bool IsOpen() const { return file_ != nullptr; }

  void Flush();
  void Endl() { Print("\n"); }
  void Print(const char *s);
  void Print(const AString &s) { Print(s.c_str()); }
  // Converted with WideToNarrow.
  void Print(const wchar_t *s);
  void Print(const UString &s);
  void PrintUInt64(uint64_t v);
  void PrintInt64(int64_t v);
  // Writes len bytes as they are (the text may hold NUL bytes).
  void Write(const char *data, size_t len);

  CConsoleOutStream &operator<<(const char *s) { Print(s); return *this; }
  CConsoleOutStream &operator<<(const AString &s) { Print(s); return *this; }
  CConsoleOutStream &operator<<(const wchar_t *s) { Print(s); return *this; }
  CConsoleOutStream &operator<<(const UString &s) { Print(s); return *this; }
  CConsoleOutStream &operator<<(char c) { Write(&c, 1); return *this; }
  CConsoleOutStream &operator<<(uint64_t v) { PrintUInt64(v); return *this; }
  CConsoleOutStream &operator<<(int64_t v) { PrintInt64(v); return *this; }
  CConsoleOutStream &operator<<(uint32_t v) { PrintUInt64(v); return *this; }
  CConsoleOutStream &operator<<(int32_t v) { PrintInt64(v); return *this; }

 private:
  FILE *file_ = nullptr;
  bool owned_ = false;
};

// The process-wide console output and error streams. They are created
// closed; the installer driver opens both (on "/dev/null" in silent mode)
// before handing them to the console callback.
extern CConsoleOutStream g_ConsoleOut;
extern CConsoleOutStream g_ConsoleErr;
