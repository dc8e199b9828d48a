// What a signature covers: the installer's first `length` bytes, hashed
// in 4 MiB chunks (so that several cores can share the work) and bound
// to their length in a short statement, which Ed25519 then signs:
//
//   chunk digest i = SHA-256(bytes [i * 4 MiB, min((i + 1) * 4 MiB, length)))
//   root           = SHA-256(chunk digest 0 || chunk digest 1 || ...)
//   statement      = "TARVELLE-INSTALLER-SIGNATURE-V1\n" || length (8 bytes,
//                    little-endian) || root
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

constexpr uint64_t kDigestChunkSize = uint64_t(4) << 20;
constexpr size_t kStatementSize = 32 + 8 + 32;

enum class EDigestEnd {
  kDone,
  kReadFailed,  // a read failed or the file ended early (errno in *error)
  kStopped,     // stopWanted said so
};

// Asked before every read (from any of the threads); empty: never stop.
using CStopQuery = std::function<bool()>;

// Hashes the first length bytes of the open file fd (read with pread, so
// the file position is not used) on up to `threads` threads.
EDigestEnd DigestContent(int fd, uint64_t length, unsigned threads, const CStopQuery &stopWanted,
                         uint8_t root[32], int *error);

void MakeStatement(uint64_t length, const uint8_t root[32], uint8_t statement[kStatementSize]);

