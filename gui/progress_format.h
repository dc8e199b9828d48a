// The arithmetic and texts of the progress window, free of any window.
#pragma once

#include <cstdint>

#include "common/strings.h"
#include "common/tick_clock.h"
#include "gui/progress_state.h"

// Maps byte counts onto a gauge of at most 32768 steps.
struct CBarScale {
  uint64_t Total = kProgressUnset;     // the total the gauge was last scaled for
  uint64_t Position = kProgressUnset;  // the count last shown
  int Shift = 0;                       // brings counts into the gauge's range

  // True when the gauge must be given the bounds [0, range].
  bool SetTotal(uint64_t total, int32_t &range);
  // True when the gauge must move to pos. Steps below 1/1024 of the total
  // are skipped; the gauge is full exactly when done reaches the total.
  bool SetDone(uint64_t done, int32_t &pos);
};

// A size with a unit from 100000 on ("97 K", "97 M", "97 G"); empty for
// an unset value.
UString SizeValueText(uint64_t value);
// hh:mm:ss; the hours take all their digits from 100 hours on.
UString FormatElapsed(uint64_t seconds);
// Replaces the middle of a text longer than limit by " ... ".
UString ShortenMiddle(const UString &text, int limit);
// Percent of the total done; 0 while the total is unset.
uint64_t ProgressPercent(uint64_t total, uint64_t done);
// "Paused " while paused, then "<percent>%" when a percent was shown, then
// one space and the base title.
UString ProgressTitle(bool paused, const UString &pausedWord, uint64_t percent,
                      const UString &title);
// The current-item text: a folder path whole, a file path split after its
// last '/', each part shortened to limit.
UString CurrentItemText(const UString &path, bool isFolder, int limit);

