// The registration tables, the format record and the front end's registry.
#include <gtest/gtest.h>

#include <clocale>
#include <cstring>

#include "engine/registration.h"
#include "extract/registry.h"
#include "tests/engine/sevenz_test_util.h"
#include "tests/support/test_support.h"

namespace {

// Loading again rebuilds the list instead of adding to it, and the one
// format's handler reads real archives.
TEST(Registry, LoadRegistryGivesTheOne7zEntryEveryTime) {
  const std::string archive = sfxtest::ReadFile(sfxtest::SourceDir() + "/tests/fixtures/py7zr_lzma2.7z");
  CCodecs codecs;
  for (int round = 0; round < 2; round++) {
    ASSERT_EQ(codecs.LoadRegistry(), S_OK);
    ASSERT_EQ(codecs.Formats.size(), 1u);
    const CFormatEntry &e = *codecs.Formats[0];
    EXPECT_EQ(e.Name, L"7z");
    EXPECT_EQ(e.FirstExtension(), L"7z");  // names the sibling archive files
    ASSERT_TRUE(e.CreateInArchive != nullptr);
    CMyComPtr<IInArchive> h(e.CreateInArchive());
    ASSERT_TRUE(h != nullptr);
    CMyComPtr<IInStream> stream(new sevenztest::CMemInStream(archive));
    EXPECT_EQ(h->OpenArchive(stream, nullptr, nullptr), S_OK);
    EXPECT_GT(sevenztest::ItemCount(h), 0u);
  }
}

// The signature is stored lowered (so the stub image never holds it) and
// fixed up at start-up into what real archives begin with.
TEST(Registry, FormatSignatureIsWhatRealArchivesBeginWith) {
  ASSERT_EQ(FormatRegistrationCount(), 1u);
  const CFormatRegistration *r = FormatRegistrationAt(0);
  for (const char *name : {"py7zr_copy.7z", "bsdtar_lzma2.7z", "raw7z_copy_plain_header.7z"}) {
    const std::string archive = sfxtest::ReadFile(sfxtest::SourceDir() + "/tests/fixtures/" + name);
    ASSERT_GE(archive.size(), r->SignatureOffset + r->SignatureSize);
    EXPECT_EQ(std::memcmp(r->Signature, archive.data() + r->SignatureOffset, r->SignatureSize), 0) << name;
  }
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

TEST(Registry, CodecLookupByIdAndDirection) {
  // Every registered decoder is the first answer for its own id, so no
  // record hides another.
  for (unsigned i = 0; i < CodecRegistrationCount(); i++) {
    const CCodecRegistration *r = CodecRegistrationAt(i);
    ASSERT_NE(r->CreateDecoder, nullptr) << r->Name;
    EXPECT_EQ(FindCodec(r->Id, false), r) << r->Name;
  }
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
