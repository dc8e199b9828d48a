// The fixed texts of the final error box.
#pragma once

namespace NStubMessage {
constexpr const wchar_t *kCannotLoadConfig = L"Cannot load config!";
constexpr const wchar_t *kConfigFailed = L"Config failed";
constexpr const wchar_t *kTempDirFailed = L"Failed to create temp directory!";
constexpr const wchar_t *kCodecFailed = L"Codec failed to load!";
constexpr const wchar_t *kProcessFailure = L"Process failure!";
constexpr const wchar_t *kNoProgramName = L"Can not resolve the executable file name!";
constexpr const wchar_t *kProgramMissing = L"Can not find excutable file!";
}  // namespace NStubMessage

// Exit code of every failure of the stub itself.
constexpr int kStubFailureCode = 2;

// The one line on standard error when a graphical run can show neither a
// window nor a terminal question.
constexpr const char *kNoDisplayNoTerminal =
    "Error: neither a display nor a terminal is available; -s installs without one";

// The line on standard error when the working process of a run ended by
// a crash or a kill; " (signal N)" follows.
constexpr const char *kWorkEndedUnexpectedly = "Error: the installation ended unexpectedly";

// The line on standard error when a graphical run loses its display.
constexpr const char *kDisplayLost = "Error: the connection to the display was lost; the installation was stopped";
