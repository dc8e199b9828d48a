/*
 * Describes a file by path, size and time, and asks the user what to do about an overwrite until a
 * usable answer arrives. Only the first character of the trimmed input decides, so "yes" and "y"
 * are the same answer.
 */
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
  // The limits lie at 10 units: 10485760 bytes print as "(10 MiB)", one byte less as "(10240
  // KiB)", and GiB starts at 10 GiB.
  if (size > 0x27FFFFFFFull) {
    shift = 30;
    unit = 'G';
  } else if (size >= 0xA00000) {
    shift = 20;
    unit = 'M';
  }
  // Any remainder adds one unit: 1536 bytes give 1 + 1 = "2 KiB". Adding after the shift avoids
  // the overflow that rounding up beforehand could cause.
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

HRESULT ScanUserAnswer(CConsoleOutStream *out, EUserAnswer &answer) {
  if (out)
    out->Print("? ");
  for (;;) {
    if (out) {
      out->Print("(Y)es / (N)o / (A)lways / (S)kip all / A(u)to rename all / (Q)uit? ");
      out->Flush();
    }
    AString line;
    const HRESULT read = ReadConsoleLine(line);
    // A failed read must end the loop, since asking again at the end of input could repeat
    // forever; answer is left unchanged.
    if (read != S_OK) {
      if (out) {
        out->Print(ConsoleInputErrorText(read));
        out->Endl();
      }
      return read;
    }
    line = Trim(line);
    // Blank input asks again and keeps line[0] below valid.
    if (line.empty())
      continue;
    switch (line[0]) {
      case 'y': case 'Y': answer = EUserAnswer::kYes; return S_OK;
      case 'n': case 'N': answer = EUserAnswer::kNo; return S_OK;
      case 'a': case 'A': answer = EUserAnswer::kAlways; return S_OK;
      case 's': case 'S': answer = EUserAnswer::kSkipAll; return S_OK;
      case 'u': case 'U': answer = EUserAnswer::kAutoRename; return S_OK;
      case 'q': case 'Q': answer = EUserAnswer::kQuit; return S_OK;
      default: break;
    }
  }
}
