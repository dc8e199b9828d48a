// The registration tables, the format record and the front end's registry.
#include <gtest/gtest.h>

#include <clocale>
#include <cstring>

#include "engine/registration.h"
#include "engine/sevenz/signature.h"
#include "extract/registry.h"

namespace {

TEST(Registry, LoadRegistryGivesTheOne7zEntryEveryTime) {
  CCodecs codecs;
  for (int round = 0; round < 2; round++) {
    ASSERT_EQ(codecs.LoadRegistry(), S_OK);
    ASSERT_EQ(codecs.Formats.size(), 1u);
    const CFormatEntry &e = *codecs.Formats[0];
    EXPECT_EQ(e.Name, L"7z");
    EXPECT_EQ(e.Flags, 8u);
    ASSERT_EQ(e.Exts.size(), 1u);
    EXPECT_EQ(e.Exts[0].Ext, L"7z");
    EXPECT_EQ(e.Exts[0].AddExt, L"");
    EXPECT_TRUE(e.CreateInArchive != nullptr);
    EXPECT_TRUE(e.IsArchive == nullptr);
    CMyComPtr<IInArchive> h(e.CreateInArchive());
    EXPECT_TRUE(h != nullptr);
  }
}

TEST(Registry, FormatRecordHoldsTheLoweredSignature) {
  ASSERT_EQ(FormatRegistrationCount(), 1u);
  const CFormatRegistration *r = FormatRegistrationAt(0);
  EXPECT_EQ(r->Id, 7);
  EXPECT_EQ(r->SignatureSize, 6);
  EXPECT_EQ(r->SignatureOffset, 0);
  EXPECT_EQ(r->Signature[0], 0x37);
  EXPECT_EQ(std::memcmp(r->Signature, NEngine::NSevenZip::Signature(), 6), 0);
  EXPECT_EQ(FormatRegistrationAt(1), nullptr);
}

struct ExtCase {
  const wchar_t *a;
  const wchar_t *b;
  bool equal;
};

TEST(Registry, ExtensionComparison) {
  const char *old = std::setlocale(LC_CTYPE, nullptr);
  const std::string saved = old ? old : "C";
  ASSERT_NE(std::setlocale(LC_CTYPE, "C.UTF-8"), nullptr);
  const ExtCase cases[] = {{L"7z", L"7Z", true},       {L"7z", L"zip", false}, {L"7z", L"7z ", false},
                           {L"\u00e9t", L"\u00c9T", true}, {L"", L"", true},   {L"a", L"", false}};
  for (const ExtCase &c : cases)
    EXPECT_EQ(EqualsExtNoCase(c.a, c.b), c.equal) << static_cast<int>(c.a[0]);
  std::setlocale(LC_CTYPE, saved.c_str());

  CCodecs codecs;
  codecs.LoadRegistry();
  EXPECT_EQ(codecs.Formats[0]->ExtensionIndex(L"7Z"), 0);
  EXPECT_EQ(codecs.Formats[0]->ExtensionIndex(L"zip"), -1);
  EXPECT_TRUE(EqualsAsciiNoCase(L"SPLIT", "Split"));
  EXPECT_FALSE(EqualsAsciiNoCase(L"Spli", "Split"));
  EXPECT_FALSE(EqualsAsciiNoCase(L"\u00c9", "\xe9"));  // only ASCII folds
}

TEST(Registry, ThirteenCodecsInOrderAndLookupByDirection) {
  const char *names[] = {"BCJ2", "BCJ", "PPC", "IA64", "ARM", "ARMT", "SPARC",
                         "Copy", "Delta", "LZMA2", "LZMA", "PPMD", "7zAES"};
  ASSERT_EQ(CodecRegistrationCount(), 13u);
  for (unsigned i = 0; i < 13; i++)
    EXPECT_STREQ(CodecRegistrationAt(i)->Name, names[i]);
  struct {
    uint64_t id;
    bool encode;
    const char *name;
  } lookups[] = {{0x030101, false, "LZMA"}, {0x21, false, "LZMA2"}, {0x00, false, "Copy"},
                 {0x00, true, "Copy"},     {0x0303011B, false, "BCJ2"}, {0x06F10701, false, "7zAES"},
                 {0x030101, true, nullptr}, {0x12345, false, nullptr}};
  for (const auto &l : lookups) {
    const CCodecRegistration *c = FindCodec(l.id, l.encode);
    if (l.name) {
      ASSERT_NE(c, nullptr) << l.name;
      EXPECT_STREQ(c->Name, l.name);
    } else {
      EXPECT_EQ(c, nullptr) << std::hex << l.id;
    }
  }
}

}  // namespace
