// PEM text: DER bytes in base64 between "-----BEGIN LABEL-----" and
// "-----END LABEL-----" lines, as OpenSSL writes key files.
#pragma once

#include <string>

std::string EncodePem(const std::string &label, const std::string &der);
// The DER bytes of the first block with this label; false when there is
// none or its base64 text is broken. foundLabel (when given) receives the
// label of the first block of any label, for telling what the file holds.
bool DecodePem(const std::string &text, const std::string &label, std::string &der, std::string *foundLabel = nullptr);
