// One progress line on standard error for long work: percentage, bytes
// done of the total and the rate. Silent when standard error is not a
// terminal or the user asked for quiet.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

class CProgressMeter {
 public:
  CProgressMeter(const std::string &verb, bool quiet);
  ~CProgressMeter() { Finish(); }
  CProgressMeter(const CProgressMeter &) = delete;
  CProgressMeter &operator=(const CProgressMeter &) = delete;

  void SetTotal(uint64_t total) { total_ = total; }
  void SetDone(uint64_t done);
  // Erases the line.
  void Finish();
  bool Enabled() const { return enabled_; }

 private:
  void Print();

  std::string verb_;
  bool enabled_;
  bool shown_ = false;
  uint64_t total_ = 0;
  uint64_t done_ = 0;
  std::chrono::steady_clock::time_point start_;
  std::chrono::steady_clock::time_point last_;
};

// "12.3 MiB" style text of a byte count.
std::string ByteSizeText(uint64_t bytes);
