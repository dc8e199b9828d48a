#include "gui/progress_state.h"

#include <chrono>
#include <thread>

#include "common/stop_signal.h"

// Cancel, or a termination signal, which stops the work the same way.
// Called with the mutex held.
bool CProgressState::StopWanted() const { return _stopRequested || PendingStopSignal() != 0; }

HRESULT CProgressState::PollStop() {
  std::unique_lock<std::mutex> lock(_mutex);
  for (;;) {
    if (StopWanted())
      return E_ABORT;
    if (!_paused)
      return S_OK;
    lock.unlock();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    lock.lock();
  }
}

void CProgressState::SetBytesTotal(uint64_t value) {
  std::lock_guard<std::mutex> lock(_mutex);
  _counts.BytesTotal = value;
}

void CProgressState::SetFilesDone(uint64_t value) {
  std::lock_guard<std::mutex> lock(_mutex);
  _counts.FilesDone = value;
}

void CProgressState::AddErrorMessage(const UString &text) {
  std::lock_guard<std::mutex> lock(_mutex);
  _errorMessages.push_back(text);
}

HRESULT CProgressState::SetBytesDone(const uint64_t *value) {
  {
    std::lock_guard<std::mutex> lock(_mutex);
    if (value)
      _counts.BytesDone = *value;
    if (StopWanted())
      return E_ABORT;
    if (!_paused)
      return S_OK;
  }
  return PollStop();
}

HRESULT CProgressState::SetCurrentItem(const wchar_t *path, bool isFolder) {
  {
    std::lock_guard<std::mutex> lock(_mutex);
    _counts.CurrentPath = path ? path : L"";
    _counts.CurrentIsFolder = isFolder;
  }
  return PollStop();
}

bool CProgressState::IsPaused() {
  std::lock_guard<std::mutex> lock(_mutex);
  return _paused;
}

void CProgressState::SetPaused(bool paused) {
  std::lock_guard<std::mutex> lock(_mutex);
  _paused = paused;
}

void CProgressState::RequestStop() {
  std::lock_guard<std::mutex> lock(_mutex);
  _stopRequested = true;
}

CProgressSnapshot CProgressState::Snapshot() {
  std::lock_guard<std::mutex> lock(_mutex);
  return _counts;
}

void CProgressState::SetFinalError(const UString &text) {
  std::lock_guard<std::mutex> lock(_mutex);
  _finalError = text;
}

UString CProgressState::FinalError() {
  std::lock_guard<std::mutex> lock(_mutex);
  return _finalError;
}

std::vector<UString> CProgressState::ErrorMessages() {
  std::lock_guard<std::mutex> lock(_mutex);
  return _errorMessages;
}

size_t CProgressState::ErrorMessageCount() {
  std::lock_guard<std::mutex> lock(_mutex);
  return _errorMessages.size();
}
