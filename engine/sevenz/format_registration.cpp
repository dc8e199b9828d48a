// The 7z format record. Its stored signature starts one byte high; the
// initialiser lowers it before registering, so the program file never
// holds the real signature (the stub must not look like an archive).
#include "engine/registration.h"

IInArchive *CreateSevenZipHandler();

namespace {

uint8_t g_SevenZipSignature[6] = {0x38, 0x7A, 0xBC, 0xAF, 0x27, 0x1C};

const CFormatRegistration g_SevenZipFormat = {
    8, 7, 6, 0, g_SevenZipSignature, "7z", "7z", nullptr, CreateSevenZipHandler, nullptr, nullptr};

struct CSevenZipRegistrar {
  CSevenZipRegistrar() {
    g_SevenZipSignature[0]--;
    AddFormatRegistration(&g_SevenZipFormat);
  }
} g_SevenZipRegistrar;

}  // namespace
