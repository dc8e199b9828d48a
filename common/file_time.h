// FILETIME values (100-ns ticks since 1601-01-01 00:00:00 UTC), as 7z
// archives store times, and Unix times.
#pragma once

#include <cstdint>

constexpr uint64_t kFileTimeTicksPerSecond = 10000000;
// Seconds from 1601-01-01 to 1970-01-01.
constexpr int64_t kFileTimeUnixEpochSeconds = 11644473600;

// Unix seconds of a FILETIME, rounded down.
inline int64_t UnixSecondsOfFileTime(uint64_t fileTime) {
  return static_cast<int64_t>(fileTime / kFileTimeTicksPerSecond) - kFileTimeUnixEpochSeconds;
}

// FILETIME of Unix seconds and nanoseconds; 0 for times before 1601.
inline uint64_t FileTimeOfUnix(int64_t seconds, uint32_t nanoseconds = 0) {
  if (seconds < -kFileTimeUnixEpochSeconds)
    return 0;
  return static_cast<uint64_t>(seconds + kFileTimeUnixEpochSeconds) * kFileTimeTicksPerSecond + nanoseconds / 100;
}
