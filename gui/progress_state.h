// What the extraction worker and the progress dialog share: counts, the
// current item, error texts, and the stop and pause requests. Every
// operation takes the mutex for its own duration only.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

#include "common/strings.h"
#include "common/types.h"

constexpr uint64_t kProgressUnset = ~static_cast<uint64_t>(0);

// A consistent copy of the counts and the current item.
struct CProgressSnapshot {
  uint64_t BytesTotal = kProgressUnset;
  uint64_t BytesDone = 0;
  uint64_t FilesDone = 0;
  UString CurrentPath;
  bool CurrentIsFolder = false;
};

class CProgressState {
 public:
  // E_ABORT once a stop was requested; while paused, sleeps in 100 ms
  // steps with the mutex released. Stop wins over pause.
  HRESULT PollStop();
  void SetBytesTotal(uint64_t value);
  void SetFilesDone(uint64_t value);
  void AddErrorMessage(const UString &text);
  // Stores the count when given, then answers like PollStop.
  HRESULT SetBytesDone(const uint64_t *value);
  // path may be null (no item); then answers like PollStop.
  HRESULT SetCurrentItem(const wchar_t *path, bool isFolder);
  bool IsPaused();
  void SetPaused(bool paused);
  void RequestStop();

  CProgressSnapshot Snapshot();
  void SetFinalError(const UString &text);
  UString FinalError();
  std::vector<UString> ErrorMessages();
  size_t ErrorMessageCount();

 private:
  bool StopWanted() const;

  std::mutex mutex_;
  bool stopRequested_ = false;
  bool paused_ = false;
  CProgressSnapshot counts_;
  std::vector<UString> errorMessages_;
  UString finalError_;
};
