// A one-line progress display redrawn in place: percent (or megabytes
// when the total is unknown), files done, a short command word and the
// current name, shortened in the middle to fit the line.
#pragma once

#include <cstdint>

#include "common/strings.h"
#include "common/tick_clock.h"

class CConsoleOutStream;


class CProgressLine {
 public:
  static constexpr uint64_t kUnknownTotal = ~static_cast<uint64_t>(0);

  uint64_t Completed = 0;
  uint64_t Total = kUnknownTotal;
  uint64_t Files = 0;
  AString Command;    // "-", "T", ".", "???", "Open"
  UString FileName;   // item or archive name

  uint32_t TickStep = 200;  // minimum milliseconds between redraws; 0: no limit
  CConsoleOutStream *Stream = nullptr;  // none: there is no progress line
  bool NeedFlush = true;                // flush after every drawing
  uint32_t MaxLen = 79;
  uint32_t (*TickClock)() = TickCountMs;  // replaceable clock

  void ClearCurState() {
    Command.clear();
    FileName.clear();
  }
  // Draws the line when enough time has passed and the text changed.
  void Print();
  // Erases what is on screen (backspaces, spaces, backspaces).
  void ClosePrint(bool needFlush);
  const AString &PrintedText() const { return printed_; }

 private:
  void AppendName(AString &text) const;

  uint32_t prevTick_ = 0;
  AString printed_;
  AString printedPercents_;
  uint64_t printedCompleted_ = 0;
  uint64_t printedTotal_ = kUnknownTotal;
  uint64_t printedFiles_ = 0;
  AString printedCommand_;
  UString printedName_;
};
