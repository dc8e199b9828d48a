/*
 * Asks the callback for the password on the first Get and answers later calls, failures included,
 * from the kept result. The bytes handed out belong to the object and are wiped when it is
 * destroyed, so callers must not use them after that.
 */
#include "engine/sevenz/password.h"

#include "common/alloc_string.h"
#include "common/wipe.h"

namespace NEngine {
namespace NSevenZip {

CPasswordSource::~CPasswordSource() {
  if (!bytes_.empty())
    WipeBytes(bytes_.data(), bytes_.size());
}

HRESULT CPasswordSource::Get(const std::vector<uint8_t> *&bytes) {
  bytes = nullptr;
  if (!asked_) {
    asked_ = true;
    CMyComPtr<ICryptoGetTextPassword> getter;
    if (callback_)
      callback_->QueryInterface(ICryptoGetTextPassword::kIid, reinterpret_cast<void **>(&getter));
    if (!getter) {
      result_ = E_NOTIMPL;
    } else {
      BSTR text = nullptr;
      result_ = getter->GetTextPassword(&text);
      if (result_ == S_OK) {
        // Each character holds one UTF-16 unit; the coder wants them as
        // little-endian byte pairs.
        const uint32_t len = AllocStringLen(text);
        // Reserved in full so that push_back does not move the bytes and leave an unwiped copy
        // behind.
        bytes_.reserve(static_cast<size_t>(len) * 2);
        for (uint32_t i = 0; i < len; i++) {
          const uint32_t unit = static_cast<uint32_t>(text[i]);
          bytes_.push_back(static_cast<uint8_t>(unit));
          bytes_.push_back(static_cast<uint8_t>(unit >> 8));
        }
      }
      FreeAllocString(text);
    }
  }
  if (result_ == S_OK)
    bytes = &bytes_;
  return result_;
}

}  // namespace NSevenZip
}  // namespace NEngine
