// Helpers shared by the test programs: scratch directories, files, child
// processes and archives made by independent tools (py7zr, bsdtar).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace sfxtest {

// A fresh directory under the system temporary directory, removed
// (recursively, links not followed) when the object goes away.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir &) = delete;
  ScratchDir &operator=(const ScratchDir &) = delete;
  const std::string &path() const { return path_; }
  std::string operator/(const std::string &rel) const { return path_ + "/" + rel; }

 private:
  std::string path_;
};

// Test texts are ASCII (or bytes below 256): one wide unit per byte, and
// back (units below 256 as bytes).
inline std::wstring Wide(const std::string &s) {
  std::wstring w;
  for (const char c : s)
    w.push_back(static_cast<wchar_t>(static_cast<unsigned char>(c)));
  return w;
}
inline std::string Narrow(const std::wstring &w) {
  std::string n;
  for (const wchar_t c : w)
    n.push_back(static_cast<char>(c));
  return n;
}

// Unix seconds as a FILETIME (100 ns units since 1601).
inline uint64_t FileTimeOfUnix(int64_t seconds) {
  return static_cast<uint64_t>(seconds) * 10000000ull + 116444736000000000ull;
}

void RemoveTree(const std::string &path);
void WriteFile(const std::string &path, const std::string &data, unsigned mode = 0644);
std::string ReadFile(const std::string &path);
bool Exists(const std::string &path);  // lstat: a dangling link exists
void MakeDirs(const std::string &path);
// Names directly inside dir, sorted.
std::vector<std::string> ListDir(const std::string &dir);
// Whether a test may limit the address space: the sanitizer's shadow
// memory needs more than any useful limit.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressLimitUsable = false;
#else
constexpr bool kAddressLimitUsable = true;
#endif
// Runs body in a child process whose address space is limited to `bytes`;
// true when body returned true there.
bool TrueUnderAddressLimit(uint64_t bytes, const std::function<bool()> &body);

// Runs fn in a child process and returns the text it made there (with a
// note appended when the child did not end well).
std::string InChildProcess(const std::function<std::string()> &fn);

// Runs fn where file permissions apply (as "nobody" in a child process
// when the tests run as root) and returns the text fn made.
std::string Unprivileged(const std::function<std::string()> &fn);
// Deterministic pseudo-random bytes.
std::string RandomBytes(size_t size, uint32_t seed);
// Text-like data (words and lines), good for PPMd and LZ tests.
std::string TextBytes(size_t size, uint32_t seed);

struct ProcessResult {
  int exitCode = -1;     // exit status, or 128 + signal
  std::string output;    // standard output and standard error, merged
  // The child's peak resident memory (it includes what the test process
  // had when it forked: compare runs with each other, not with a figure).
  long peakRssKiB = 0;
};
// Sets NAME=value entries in the calling process's environment; an entry
// that is a bare NAME removes that variable. For children between fork
// and exec.
void ApplyEnvironment(const std::vector<std::string> &entries);
// Runs argv[0] with the given arguments (no shell), waits for it.
// extraEnv as for ApplyEnvironment.
ProcessResult Run(const std::vector<std::string> &argv, const std::string &cwd = "",
                  const std::vector<std::string> &extraEnv = {});
// Runs a shell command line; for tests that need pipes or redirections.
ProcessResult Shell(const std::string &command);

// Path of Debian's python3 (the one that has py7zr), and of our helper
// script that writes 7z archives with py7zr (see make7z.py --help).
std::string SystemPython();
std::string Make7zScript();
// Archives `inputDir`'s entries (relative names) into `archive` with py7zr.
// `filters` is a py7zr filter chain in the helper's syntax, e.g. "lzma2",
// "bcj+lzma2", "copy", "ppmd:6:16m". With a password (even an empty one)
// the content is encrypted, and with encryptHeaders the header too. Fails
// the test on error.
void MakeArchivePy7zr(const std::string &archive, const std::string &inputDir,
                      const std::string &filters = "lzma2",
                      const std::optional<std::string> &password = std::nullopt, bool encryptHeaders = false);
// Archives with bsdtar: format 7zip with the given compression option
// (e.g. "7zip:compression=lzma2", "7zip:compression=ppmd", "7zip:compression=store").
void MakeArchiveBsdtar(const std::string &archive, const std::string &inputDir,
                       const std::string &options = "7zip:compression=lzma2");
// Extracts with bsdtar into outDir; returns bsdtar's exit code.
int ExtractBsdtar(const std::string &archive, const std::string &outDir);

std::string SourceDir();
std::string BinaryDir();

// Modifiable copies of arguments, shaped like main's argc/argv.
struct ArgArray {
  explicit ArgArray(std::vector<std::string> args) : storage(std::move(args)) {
    for (auto &s : storage)
      ptrs.push_back(s.data());
    ptrs.push_back(nullptr);
  }
  int argc() const { return static_cast<int>(storage.size()); }
  char **argv() { return ptrs.data(); }
  std::vector<std::string> storage;
  std::vector<char *> ptrs;
};

}  // namespace sfxtest

namespace sfxtest {

// A child process running in the background (output to a file).
class BackgroundProcess {
 public:
  BackgroundProcess(const std::vector<std::string> &argv, const std::vector<std::string> &extraEnv,
                    const std::string &outputFile);
  ~BackgroundProcess();  // kills the child if it still runs
  // Waits up to timeoutMs; returns the exit code (128 + signal) or -1 on timeout.
  int Wait(int timeoutMs);
  int Pid() const { return pid_; }

 private:
  int pid_ = -1;
  int status_ = -1;
  bool done_ = false;
};

// X helpers (xdotool / ImageMagick) for tests with real windows.
// Waits until a visible window whose name matches the pattern exists; returns its id or "".
std::string WaitForWindow(const std::string &namePattern, int timeoutMs);
// Give the window the keyboard focus, then press keys (xdotool key
// syntax) or type text, as real input events.
void SendKeys(const std::string &windowId, const std::string &keys);
void TypeText(const std::string &windowId, const std::string &text);
// Saves a screenshot of the whole screen as PNG under the build tree's
// test-artifacts folder; returns the path.
std::string Screenshot(const std::string &name);

}  // namespace sfxtest
