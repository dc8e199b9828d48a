/*
 * Turns DER bytes into a labelled PEM block and back, with nettle doing the base64. EncodePem cuts
 * the text into lines; DecodePem looks for the block by its label and drops blanks and line breaks
 * before decoding, so any line length is accepted. Neither looks inside the DER bytes.
 */
#include "signing/pem_text.h"

#include <nettle/base64.h>

namespace {

const std::string kBegin = "-----BEGIN ";
const std::string kEnd = "-----END ";
const std::string kDashes = "-----";

}  // namespace

std::string EncodePem(const std::string &label, const std::string &der) {
  std::string base64(BASE64_ENCODE_RAW_LENGTH(der.size()), '\0');
  base64_encode_raw(&base64[0], der.size(), reinterpret_cast<const uint8_t *>(der.data()));
  std::string out = kBegin + label + kDashes + "\n";
  // 50 DER bytes give 68 base64 characters, so one line of 64 and one of 4.
  for (size_t pos = 0; pos < base64.size(); pos += 64)
    out += base64.substr(pos, 64) + "\n";
  return out + kEnd + label + kDashes + "\n";
}

bool DecodePem(const std::string &text, const std::string &label, std::string &der, std::string *foundLabel) {
  const size_t any = text.find(kBegin);
  // Filled before the wanted label is searched for, so a caller can read it after a false return
  // too.
  if (foundLabel && any != std::string::npos) {
    const size_t labelStart = any + kBegin.size();
    const size_t labelEnd = text.find(kDashes, labelStart);
    if (labelEnd != std::string::npos)
      *foundLabel = text.substr(labelStart, labelEnd - labelStart);
  }
  const std::string begin = kBegin + label + kDashes;
  const size_t start = text.find(begin);
  if (start == std::string::npos)
    return false;
  const size_t bodyStart = start + begin.size();
  const size_t end = text.find(kEnd + label + kDashes, bodyStart);
  if (end == std::string::npos)
    return false;
  std::string body;
  for (size_t i = bodyStart; i < end; i++)
    if (text[i] != '\n' && text[i] != '\r' && text[i] != ' ' && text[i] != '\t')
      body += text[i];
  // Sized for the longest possible result and cut to the decoded size below. From here der is
  // overwritten even if decoding fails.
  der.assign(BASE64_DECODE_LENGTH(body.size()), '\0');
  base64_decode_ctx ctx;
  base64_decode_init(&ctx);
  size_t size = der.size();
  if (!base64_decode_update(&ctx, &size, reinterpret_cast<uint8_t *>(&der[0]), body.size(), body.data()) ||
      !base64_decode_final(&ctx))
    return false;
  der.resize(size);
  return true;
}
