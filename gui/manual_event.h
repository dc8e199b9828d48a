// A manual-reset event: once set, every wait returns at once.
#pragma once

#include <condition_variable>
#include <mutex>

class CManualEvent {
 public:
  void Set() {
    {
      std::lock_guard<std::mutex> lock(_mutex);
      _set = true;
    }
    _changed.notify_all();
  }
  void Wait() {
    std::unique_lock<std::mutex> lock(_mutex);
    _changed.wait(lock, [this] { return _set; });
  }
  bool IsSet() {
    std::lock_guard<std::mutex> lock(_mutex);
    return _set;
  }

 private:
  std::mutex _mutex;
  std::condition_variable _changed;
  bool _set = false;
};
