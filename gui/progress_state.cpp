/*
 * Guards the counts, error texts and control flags with one mutex, so that the worker can write
 * while the GUI thread reads copies. SetBytesDone and SetCurrentItem double as the worker's
 * checkpoints: they hold it while paused and return E_ABORT once a stop is wanted. A stop request
 * is never cleared, so it lasts as long as the object.
 */
#include "gui/progress_state.h"

#include <chrono>
#include <thread>

#include "common/stop_signal.h"

// Cancel, or a termination signal, which stops the work the same way.
// Called with the mutex held.
bool CProgressState::StopWanted() const { return stopRequested_ || StopRequested(); }

HRESULT CProgressState::PollStop() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    if (StopWanted())
      return E_ABORT;
    if (!paused_)
      return S_OK;
    // Holding the mutex through the sleep would keep SetPaused and RequestStop waiting, the very
    // calls that can end the pause.
    lock.unlock();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    lock.lock();
  }
}

void CProgressState::SetBytesTotal(uint64_t value) {
  std::lock_guard<std::mutex> lock(mutex_);
  counts_.BytesTotal = value;
}

void CProgressState::SetFilesDone(uint64_t value) {
  std::lock_guard<std::mutex> lock(mutex_);
  counts_.FilesDone = value;
}

void CProgressState::AddErrorMessage(const UString &text) {
  std::lock_guard<std::mutex> lock(mutex_);
  errorMessages_.push_back(text);
}

HRESULT CProgressState::SetBytesDone(const uint64_t *value) {
  {
    // The scope frees the mutex before PollStop locks it again; std::mutex is not recursive, so
    // the worker would otherwise block itself. A run neither stopped nor paused is answered under
    // this one lock.
    std::lock_guard<std::mutex> lock(mutex_);
    if (value)
      counts_.BytesDone = *value;
    if (StopWanted())
      return E_ABORT;
    if (!paused_)
      return S_OK;
  }
  return PollStop();
}

HRESULT CProgressState::SetCurrentItem(const wchar_t *path, bool isFolder) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    counts_.CurrentPath = path ? path : L"";
    counts_.CurrentIsFolder = isFolder;
  }
  return PollStop();
}

bool CProgressState::IsPaused() {
  std::lock_guard<std::mutex> lock(mutex_);
  return paused_;
}

void CProgressState::SetPaused(bool paused) {
  std::lock_guard<std::mutex> lock(mutex_);
  paused_ = paused;
}

void CProgressState::RequestStop() {
  std::lock_guard<std::mutex> lock(mutex_);
  stopRequested_ = true;
}

CProgressSnapshot CProgressState::Snapshot() {
  std::lock_guard<std::mutex> lock(mutex_);
  return counts_;
}

void CProgressState::SetFinalError(const UString &text) {
  std::lock_guard<std::mutex> lock(mutex_);
  finalError_ = text;
}

UString CProgressState::FinalError() {
  std::lock_guard<std::mutex> lock(mutex_);
  return finalError_;
}

// Returns a copy, since a reference would be read after the mutex is released.
std::vector<UString> CProgressState::ErrorMessages() {
  std::lock_guard<std::mutex> lock(mutex_);
  return errorMessages_;
}

size_t CProgressState::ErrorMessageCount() {
  std::lock_guard<std::mutex> lock(mutex_);
  return errorMessages_.size();
}
