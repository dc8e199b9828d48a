/*
 * Keeps one line on standard error up to date by rewriting it in place. SetDone stores each count
 * but prints at most once per kInterval, and Finish wipes the line.
 */
#include "pack/progress_meter.h"

#include <unistd.h>

#include <cstdio>

namespace {
constexpr auto kInterval = std::chrono::milliseconds(200);
}

std::string ByteSizeText(uint64_t bytes) {
  char buf[32];
  // Units are powers of 1024: 1536 gives "1.5 KiB".
  if (bytes < 1024)
    std::snprintf(buf, sizeof(buf), "%llu B", static_cast<unsigned long long>(bytes));
  else if (bytes < (uint64_t(1) << 20))
    std::snprintf(buf, sizeof(buf), "%.1f KiB", static_cast<double>(bytes) / 1024);
  else if (bytes < (uint64_t(1) << 30))
    std::snprintf(buf, sizeof(buf), "%.1f MiB", static_cast<double>(bytes) / (1 << 20));
  else
    std::snprintf(buf, sizeof(buf), "%.2f GiB", static_cast<double>(bytes) / (1 << 30));
  return buf;
}

CProgressMeter::CProgressMeter(const std::string &verb, bool quiet)
    : verb_(verb), enabled_(!quiet && isatty(STDERR_FILENO)),
      start_(std::chrono::steady_clock::now()), last_(start_) {}

void CProgressMeter::SetDone(uint64_t done) {
  done_ = done;
  if (!enabled_)
    return;
  const auto now = std::chrono::steady_clock::now();
  // last_ starts equal to start_, so work shorter than the interval prints nothing.
  if (now - last_ < kInterval)
    return;
  last_ = now;
  Print();
}

void CProgressMeter::Print() {
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
  const unsigned percent = total_ == 0 ? 0 : static_cast<unsigned>(done_ * 100 / total_);
  // The average since construction, not the current speed.
  const uint64_t rate = seconds > 0 ? static_cast<uint64_t>(static_cast<double>(done_) / seconds) : 0;
  // The carriage return goes back to the line's start, and the closing escape clears what a longer
  // earlier text left behind.
  std::fprintf(stderr, "\r%s %3u%%  %s of %s  %s/s\x1b[K", verb_.c_str(), percent,
               ByteSizeText(done_).c_str(), ByteSizeText(total_).c_str(), ByteSizeText(rate).c_str());
  std::fflush(stderr);
  shown_ = true;
}

void CProgressMeter::Finish() {
  // Makes the destructor's call do nothing after an explicit Finish.
  if (shown_) {
    std::fputs("\r\x1b[K", stderr);
    std::fflush(stderr);
    shown_ = false;
  }
}
