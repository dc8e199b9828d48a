#include "console/overwrite_question.h"

#include "console/console_input.h"
#include "console/console_out_stream.h"
#include "console/prop_text.h"

AString SizeText(uint64_t size) {
  AString s = std::to_string(size) + " bytes";
  if (size == 0)
    return s;
  unsigned shift = 10;
  char unit = 'K';
  if (size > 0x27FFFFFFFull) {
    shift = 30;
    unit = 'G';
  } else if (size >= 0xA00000) {
    shift = 20;
    unit = 'M';
  }
  const uint64_t rounded = (size >> shift) + ((size & ((1ull << shift) - 1)) != 0 ? 1 : 0);
  s += " (" + std::to_string(rounded) + " " + unit + "iB)";
  return s;
}

void PrintFileBlock(CConsoleOutStream &s, const wchar_t *name, const FILETIME *time,
                    const uint64_t *size) {
  s << "  Path:     " << name;
  s.Endl();
  if (size) {
    s << "  Size:     " << SizeText(*size);
    s.Endl();
  }
  AString timeText;
  if (time && FileTimeToLocalText(*time, timeText)) {
    s << "  Modified: " << timeText;
    s.Endl();
  }
}

namespace {

AString Trim(const AString &s) {
  const char *kSpaces = " \t\r\n";
  const size_t begin = s.find_first_not_of(kSpaces);
  if (begin == AString::npos)
    return AString();
  const size_t end = s.find_last_not_of(kSpaces);
  return s.substr(begin, end - begin + 1);
}

}  // namespace

EUserAnswer ScanUserAnswer(CConsoleOutStream *out) {
  if (out)
    out->Print("? ");
  for (;;) {
    if (out) {
      out->Print("(Y)es / (N)o / (A)lways / (S)kip all / A(u)to rename all / (Q)uit? ");
      out->Flush();
    }
    const AString line = Trim(ReadConsoleLine());
    if (line.empty())
      continue;
    switch (line[0]) {
      case 'y': case 'Y': return EUserAnswer::kYes;
      case 'n': case 'N': return EUserAnswer::kNo;
      case 'a': case 'A': return EUserAnswer::kAlways;
      case 's': case 'S': return EUserAnswer::kSkipAll;
      case 'u': case 'U': return EUserAnswer::kAutoRename;
      case 'q': case 'Q': return EUserAnswer::kQuit;
      default: break;
    }
  }
}
