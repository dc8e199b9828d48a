// What every mode's extraction starts from: the selection of every item
// with full paths, the settings for the temporary directory, and how
// often a wrong password may be typed again.
#pragma once

#include "app/decode_environment.h"
#include "app/run_outcome.h"
#include "extract/extract_settings.h"
#include "extract/selection.h"

// Tries of a password typed by the user (window or terminal).
inline constexpr int kPasswordTries = 3;

// Every item, full paths, into the temporary directory.
struct CExtractionSetup {
  explicit CExtractionSetup(const UString &tempDir) : Settings(InstallerExtractSettings(tempDir)) {
    Settings.Decode = DecodeLimitsFromEnvironment();
    Rules.AddPendingRule(true, L"*", true, true);
    Result = Rules.CommitPendingRules(NPathMode::kFullPaths);
  }
  const CSelectionNode &Selection() const { return Rules.Prefixes.front().Head; }

  CSelectionRules Rules;
  CExtractSettings Settings;
  HRESULT Result = S_OK;  // of building the selection
};

inline CExtractionReport FailedExtraction(HRESULT result) {
  CExtractionReport report;
  report.Result = result;
  return report;
}

