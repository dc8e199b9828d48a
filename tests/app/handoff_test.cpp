// The stub hands its start to the graphical part and the part takes it
// over: every field must arrive as it left.
#include <gtest/gtest.h>

#include <string>

#include "app/integrity_gate.h"
#include "extract/file_names.h"
#include "graphical/handoff.h"
#include "tests/support/test_support.h"

namespace {

// The two steps answer differently, success and then a failure with a text. A call that reaches
// the wrong step, or another gate, after the handoff therefore shows up.
class CFixedGate : public CIntegrityGate {
 public:
  CStepResult BeforeQuestion() override { return CStepResult(); }
  CStepResult BeforeProgram() override { return CStepResult::Failure(L"changed after it was signed"); }
};

TEST(GraphicalHandoff, TheStartArrivesWholeAndThePasswordIsWipedOnTheWay) {
  sfxtest::ArgArray args({"/x/installer", "-s", "extra"});
  CFixedGate gate;
  CStubStart start;
  start.Argc = args.argc();
  start.Argv = args.argv();
  start.Options.OwnPath = L"/x/installer";
  start.Options.Password = L"s\xE9same";
  start.ConfigRead = true;
  // The explicit length keeps the zero byte inside the text: 9 characters of Title="T", the zero,
  // then 4 of tail make 14. Without it the string would end at 9 and a cut at the zero would go
  // unnoticed.
  start.ConfigText = std::string("Title=\"T\"\0tail", 14);
  start.Integrity = &gate;
  // Remembered so that the check below can tell whether the handoff changed this global setting.
  const bool locale = LocaleConversion;

  CHandoffPacket packet(start);
  TrsfxGraphicalHandoff *h = packet.Get();
  CAdoptedHandoff adopted(*h);
  CStubStart &got = adopted.Start();
  EXPECT_EQ(got.Argc, 3);
  // The pointers themselves are compared: the argument array is handed on, not rebuilt.
  EXPECT_EQ(got.Argv, start.Argv);
  EXPECT_EQ(got.Options.OwnPath, L"/x/installer");
  EXPECT_EQ(got.Options.Password, L"s\xE9same");
  // Wiping keeps the length: the six characters of the password become six zeros, not an empty
  // string.
  EXPECT_EQ(start.Options.Password, UString(6, L'\0')) << "the handed-over copy is wiped";
  EXPECT_TRUE(got.ConfigRead);
  EXPECT_EQ(got.ConfigText, start.ConfigText);
  EXPECT_EQ(LocaleConversion, locale);
  ASSERT_NE(got.Integrity, nullptr);
  EXPECT_TRUE(got.Integrity->BeforeQuestion().Ok());
  const CStepResult program = got.Integrity->BeforeProgram();
  EXPECT_FALSE(program.Ok());
  EXPECT_EQ(program.Message(), L"changed after it was signed");
}

}  // namespace
