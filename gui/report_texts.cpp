/*
 * Turns result codes, error flags and the state of opened archives into text for the user.
 * ArchiveOpenReport goes through the opened levels in order and then adds the failure that ended
 * the chain; AppendOpenErrorState and ArchiveFlagsText supply the lines for each state. Texts come
 * from the string table by number, and lines are separated by newlines.
 */
#include "gui/report_texts.h"

#include <cstdio>

#include "extract/open_archive.h"
#include "extract/registry.h"
#include "gui/result_text.h"
#include "gui/string_table.h"

namespace {

constexpr uint32_t kHintWrongPassword = 3710;
// Indexed by flag bit, so the order matters: bit 0 takes 3727, bits 1 and 2 share 3728, and bit 10
// takes 3723.
constexpr uint32_t kFlagStrings[] = {3727, 3728, 3728, 3763, 3764, 3725,
                                     3726, 3721, 3768, 3722, 3723};
constexpr uint32_t kEncryptedHeadersBit = 2;

void AppendLine(UString &text, const UString &line) {
  if (!text.empty())
    text += L'\n';
  text += line;
}

UString Bracketed(CCodecs *codecs, int32_t index) { return L"[" + FormatName(codecs, index) + L"]"; }

bool HasSomethingToSay(const COpenErrorState &s) {
  return s.EffectiveErrorFlags() != 0 || s.EffectiveWarningFlags() != 0 ||
         !s.ErrorMessage.empty() || !s.WarningMessage.empty();
}

// The search resumes at pos because the text behind the erased part has moved there.
void RemoveAll(UString &text, const UString &what) {
  for (size_t pos = text.find(what); pos != UString::npos; pos = text.find(what, pos))
    text.erase(pos, what.size());
}

}  // namespace

UString ItemResultText(int32_t result, int32_t encrypted, const UString &name) {
  if (result == 0)
    return UString();
  UString text;
  // Results 1 to 9 use strings 3721 to 3729. Any other result, or an empty string, falls back to
  // the number, which the cast makes unsigned: -1 reads "Error #4294967295".
  if (result >= 1 && result <= 9)
    text = MyLoadString(3720 + static_cast<uint32_t>(result));
  if (text.empty())
    text = L"Error #" + std::to_wstring(static_cast<uint32_t>(result));
  if (encrypted != 0 && result != 9)
    text += L" : " + MyLoadString(kHintWrongPassword);
  return text + L" : " + name;
}

UString ArchiveFlagsText(uint32_t flags) {
  UString text;
  for (uint32_t bit = 0; bit < sizeof(kFlagStrings) / sizeof(kFlagStrings[0]); bit++) {
    const uint32_t mask = 1u << bit;
    if ((flags & mask) == 0)
      continue;
    UString line = MyLoadString(kFlagStrings[bit]);
    if (bit == kEncryptedHeadersBit)
      line += L" : " + MyLoadString(kHintWrongPassword);
    // A flag without text keeps its bit and so still shows up in the hexadecimal rest below.
    if (line.empty())
      continue;
    AppendLine(text, line);
    flags &= ~mask;
  }
  // With a text for bit 0, flags of 0x1001 give that line followed by "0x1000". The longest value,
  // "0x" and eight digits, fits the buffer.
  if (flags != 0) {
    wchar_t hex[16];
    std::swprintf(hex, 16, L"0x%X", flags);
    AppendLine(text, hex);
  }
  return text;
}

void AppendOpenErrorState(UString &text, const COpenErrorState &state) {
  const uint32_t errors = state.EffectiveErrorFlags();
  const uint32_t warnings = state.EffectiveWarningFlags();
  if (errors != 0)
    text += ArchiveFlagsText(errors) + L"\n";
  if (!state.ErrorMessage.empty())
    text += state.ErrorMessage + L"\n";
  if (warnings != 0)
    text += PropertyCaption(72, L"Warnings") + L":\n" + ArchiveFlagsText(warnings) + L"\n";
  if (!state.WarningMessage.empty())
    text += PropertyCaption(73, L"Warning") + L": " + state.WarningMessage + L"\n";
}

UString ArchiveOpenReport(CCodecs *codecs, const CArchiveChain &chain, const UString &path,
                          HRESULT result) {
  UString text;
  for (size_t i = 0; i < chain.Levels.size(); i++) {
    const COpenedArchive &level = *chain.Levels[i];
    const COpenErrorState &state = level.State;
    if (!HasSomethingToSay(state) && state.FailingFormatIndex < 0)
      continue;
    // The path heads the report once, whichever level is the first with something to say.
    if (text.empty())
      text = path + L"\n";
    if (i > 0)
      text += level.Path + L"\n";
    AppendOpenErrorState(text, state);
    if (state.FailingFormatIndex >= 0) {
      text += PropertyCaption(73, L"Warning") + L"\n";
      // One string is enough when the failing format is also the one that opened the level;
      // otherwise two lines name both formats.
      if (level.FormatIndex == state.FailingFormatIndex) {
        text += MyLoadString(3019) + L"\n";
      } else {
        text += FormatWithArgument(3017, Bracketed(codecs, state.FailingFormatIndex)) + L"\n";
        text += FormatWithArgument(3018, Bracketed(codecs, level.FormatIndex)) + L"\n";
      }
    }
  }

  const int32_t failing = chain.FailedState.FailingFormatIndex;
  if (failing >= 0 || result != S_OK) {
    text += path + L"\n";
    if (!chain.Levels.empty())
      text += chain.FailedPath + L"\n";
    if (failing >= 0 || result == S_FALSE) {
      uint32_t id = 3005;
      UString argument;
      // A password that was asked for outranks a known failing format, and the argument then stays
      // empty.
      if (chain.PasswordWasAsked) {
        id = 3006;
      } else if (failing >= 0) {
        id = 3017;
        argument = Bracketed(codecs, failing);
      }
      UString line = FormatWithArgument(id, argument);
      // An empty argument can leave a bare pair of quotes. The form with the leading space goes
      // first, so that "file '' bad" becomes "file bad" with a single space.
      RemoveAll(line, L" ''");
      RemoveAll(line, L"''");
      text += line;
    } else {
      text += ResultText(result);
    }
    text += L"\n";
    AppendOpenErrorState(text, chain.FailedState);
  }

  // The sections end in a newline, and the report as a whole drops the last one.
  if (!text.empty() && text.back() == L'\n')
    text.pop_back();
  return text;
}
