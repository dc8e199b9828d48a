/*
 * Encrypts one stream after another with AES in CBC mode under a key derived once from the
 * password. Begin has to open each stream, since it creates the encoder; Update then takes chunks
 * of any size and carries an incomplete block over to the next call, and Finish flushes it. The
 * zero padding records no length, so a reader needs the real stream size from elsewhere.
 */
#include "pack/folder_encryption.h"

#include <sys/random.h>

#include <cerrno>
#include <cstring>

#include "common/utf8.h"
#include "common/wipe.h"
#include "engine/public/aes_writer.h"
#include "pack/pack_error.h"

using namespace NEngine::NCrypto;

namespace {

// 2^19 SHA-256 rounds: what 7z tools write, a fraction of a second.
constexpr uint32_t kRoundExponent = 19;

void RandomBytes(uint8_t *data, size_t size) {
  size_t done = 0;
  // getrandom may return fewer bytes than asked, so the rest is requested again.
  while (done < size) {
    const ssize_t n = getrandom(data + done, size - done, 0);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      ThrowSystemError("cannot get random bytes", n < 0 ? errno : EIO);
    done += static_cast<size_t>(n);
  }
}

}  // namespace

struct CFolderEncryption::CState {
  uint8_t Key[kAesKeySize];
  std::unique_ptr<CAesCbcEncoder> Encoder;
  uint8_t Pending[kAesBlockSize];
  // Stays below the block size between calls; Update encrypts the block as soon as it is full.
  size_t PendingSize = 0;
};

CFolderEncryption::CFolderEncryption(const std::string &passwordUtf8) : state_(new CState) {
  UString wide = Utf8ToWideOrBytes(passwordUtf8);
  std::vector<uint8_t> bytes(wide.size() * 2);
  for (size_t i = 0; i < wide.size(); i++) {
    // Low byte first: 'A' (0x41) becomes 41 00.
    bytes[2 * i] = static_cast<uint8_t>(wide[i]);
    bytes[2 * i + 1] = static_cast<uint8_t>(wide[i] >> 8);
  }
  // The outcome is kept in a flag so that both password copies are wiped before a failure throws.
  const bool derived = Derive7zAesKey(bytes.data(), bytes.size(), kRoundExponent, state_->Key);
  WipeString(wide);
  WipeBytes(bytes.data(), bytes.size());
  if (!derived)
    ThrowPackError("cannot derive the encryption key");
}

// Defined here, where CState is complete, as unique_ptr needs that to delete it.
CFolderEncryption::~CFolderEncryption() {
  WipeBytes(state_->Key, sizeof(state_->Key));
  WipeBytes(state_->Pending, sizeof(state_->Pending));
}

std::vector<uint8_t> CFolderEncryption::Begin() {
  uint8_t iv[kAesBlockSize];
  RandomBytes(iv, sizeof(iv));
  // A new encoder restarts the block chain. The key is the same for all streams, so the fresh IV
  // is what keeps equal streams from encrypting to equal bytes.
  state_->Encoder.reset(new CAesCbcEncoder(state_->Key, iv));
  state_->PendingSize = 0;
  // Byte 0: round exponent, 0x40 = an IV follows; byte 1: IV size - 1.
  std::vector<uint8_t> props = {static_cast<uint8_t>(0x40 | kRoundExponent),
                                static_cast<uint8_t>(kAesBlockSize - 1)};
  // With exponent 19 the properties are 0x53, 15 and the 16 IV bytes, 18 in all.
  props.insert(props.end(), iv, iv + kAesBlockSize);
  return props;
}

void CFolderEncryption::Update(const uint8_t *data, size_t size, std::vector<uint8_t> &out) {
  CState &s = *state_;
  if (s.PendingSize != 0) {
    // With 10 bytes pending and 20 new ones, 6 complete the block and the other 14 become the new
    // pending bytes.
    const size_t take = std::min(size, kAesBlockSize - s.PendingSize);
    std::memcpy(s.Pending + s.PendingSize, data, take);
    s.PendingSize += take;
    data += take;
    size -= take;
    if (s.PendingSize < kAesBlockSize)
      return;
    s.Encoder->EncryptBlocks(s.Pending, kAesBlockSize);
    out.insert(out.end(), s.Pending, s.Pending + kAesBlockSize);
    s.PendingSize = 0;
  }
  const size_t whole = size - size % kAesBlockSize;
  // An offset and not a pointer, because the insert may move the buffer. The plain bytes are
  // copied to out and encrypted there in place.
  const size_t start = out.size();
  out.insert(out.end(), data, data + whole);
  s.Encoder->EncryptBlocks(out.data() + start, whole);
  std::memcpy(s.Pending, data + whole, size - whole);
  s.PendingSize = size - whole;
}

void CFolderEncryption::Finish(std::vector<uint8_t> &out) {
  CState &s = *state_;
  // A stream of 32 bytes gets no padding; one of 33 gets 15 zeros and ends at 48.
  if (s.PendingSize == 0)
    return;
  std::memset(s.Pending + s.PendingSize, 0, kAesBlockSize - s.PendingSize);
  s.Encoder->EncryptBlocks(s.Pending, kAesBlockSize);
  out.insert(out.end(), s.Pending, s.Pending + kAesBlockSize);
  s.PendingSize = 0;
}
