/*
 * Turns extraction events into console text and counters. ReportArchiveOpening clears the
 * per-archive state, ReportArchiveOpened and the item reports add to it, and ReportExtractDone
 * uses it to sort the archive into ok, warning or error, so that order matters. ConsoleLock is
 * held for progress, items, questions and passwords, which keeps their output from mixing. A wrong
 * typed password ends the sequence with E_ABORT before the failure is printed or counted. A
 * missing stream silences the text, but errors are still counted.
 */
#include "console/extract_callback_console.h"

#include "common/error_text.h"
#include "common/stop_signal.h"
#include "console/console_lock.h"
#include "console/console_out_stream.h"
#include "common/guarded_call.h"
#include "console/open_reports.h"
#include "console/overwrite_question.h"
#include "extract/open_archive.h"

namespace {

// One level's errors or warnings: a blank line, the level's path (below
// the first level), the flags report and the message, each under the
// title. Returns how many reports it printed (0 to 2).
uint64_t PrintLevelProblems(CConsoleOutStream &s, const UString *path, const char *title,
                            uint32_t flags, const UString &message) {
  // Returning before the blank line keeps a level without problems from leaving a trace in the
  // output.
  if (flags == 0 && message.empty())
    return 0;
  s.Endl();
  if (path) {
    s << *path;
    s.Endl();
  }
  uint64_t reports = 0;
  if (flags != 0) {
    PrintFlagsReport(s, title, flags);
    reports++;
  }
  if (!message.empty()) {
    s << title;
    s.Endl();
    s << message;
    s.Endl();
    reports++;
  }
  return reports;
}

// Stands in for a missing stream: a closed stream prints nothing.
CConsoleOutStream &Or(CConsoleOutStream *stream) {
  // One shared object that is never opened here, so callers can print without testing their stream
  // pointer for null.
  static CConsoleOutStream closedStream;
  return stream ? *stream : closedStream;
}

}  // namespace

// The encrypted flag changes only the data and CRC texts, where a wrong password is a likely
// cause. A code without a case shows its number: 42 would give "ERROR: Error #42".
AString ItemResultText(int32_t opRes, bool encrypted) {
  AString text = "ERROR: ";
  switch (opRes) {
    case NOperationResult::kUnsupportedMethod: return text + "Unsupported Method";
    case NOperationResult::kDataError:
      return text + (encrypted ? "Data Error in encrypted file. Wrong password?" : "Data Error");
    case NOperationResult::kCRCError:
      return text + (encrypted ? "CRC Failed in encrypted file. Wrong password?" : "CRC Failed");
    case NOperationResult::kUnavailable: return text + "Unavailable data";
    case NOperationResult::kUnexpectedEnd: return text + "Unexpected end of data";
    case NOperationResult::kDataAfterEnd:
      return text + "There are some data after the end of the payload data";
    case NOperationResult::kIsNotArc: return text + "Is not archive";
    case NOperationResult::kHeadersError: return text + "Headers Error";
    case NOperationResult::kWrongPassword: return text + "Wrong password";
    default: return text + "Error #" + std::to_string(opRes);
  }
}

// Resets counters and per-archive flags only. The caller's settings, such as FlushEachLine and
// RetryWrongPassword, keep their values, and so does WrongPasswordTyped.
void CExtractCallbackConsole::Init(CConsoleOutStream *outStream, CConsoleOutStream *errorStream,
                                   CConsoleOutStream *percentStream) {
  COpenCallbackConsole::Init(outStream, errorStream, percentStream);
  ArchivesTried = ArchivesOk = ArchivesCantOpen = ArchivesWithError = ArchivesWithWarning = 0;
  OpenErrors = OpenWarnings = FileErrors = FileErrorsInCurrent = 0;
  ErrorInCurrent = WarningInCurrent = false;
}

void CExtractCallbackConsole::EndLineMaybeFlush() {
  CConsoleOutStream &os = Or(OutStream);
  os.Endl();
  if (FlushEachLine)
    os.Flush();
}

// All three conditions must hold. WrongPasswordTyped then lets the caller tell the E_ABORT that
// follows from a cancel by the user.
bool CExtractCallbackConsole::StopForAnotherTry(bool wrongPassword) {
  if (!wrongPassword || !PasswordTyped || !RetryWrongPassword)
    return false;
  WrongPasswordTyped = true;
  return true;
}

HRESULT CExtractCallbackConsole::SetTotal(uint64_t total) {
  return GuardedCall([&] {
    std::lock_guard<std::mutex> lock(ConsoleLock);
    if (HasProgress()) {
      Progress.Total = total;
      Progress.Print();
    }
    return S_OK;
  });
}

HRESULT CExtractCallbackConsole::SetCompleted(const uint64_t *completed) {
  return GuardedCall([&] {
    std::lock_guard<std::mutex> lock(ConsoleLock);
    if (HasProgress()) {
      // A null pointer redraws the line with the last known value.
      if (completed)
        Progress.Completed = *completed;
      Progress.Print();
    }
    // The stop request is tested outside the progress check, so a run without a progress line can
    // be stopped too.
    return StopRequested() ? E_ABORT : S_OK;
  });
}

HRESULT CExtractCallbackConsole::AskReplace(const wchar_t *existName, const FILETIME *existTime,
                                            const uint64_t *existSize, const wchar_t *newName,
                                            const FILETIME *newTime, const uint64_t *newSize,
                                            int32_t *answer) {
  return GuardedCall([&] {
    // The lock stays held while the user thinks, so progress and item reports from another thread
    // wait for the answer.
    std::lock_guard<std::mutex> lock(ConsoleLock);
    ClosePercentsAndFlushOutput();
    CConsoleOutStream &os = Or(OutStream);
    os.Endl();
    os << "Would you like to replace the existing file:\n";
    PrintFileBlock(os, existName ? existName : L"", existTime, existSize);
    os << "with the file from archive:\n";
    PrintFileBlock(os, newName ? newName : L"", newTime, newSize);
    // Starting from kQuit means that an answer left unset ends the run and overwrites nothing.
    EUserAnswer userAnswer = EUserAnswer::kQuit;
    // A failure to read the answer returns at once, with *answer not written.
    RINOK(ScanUserAnswer(OutStream, userAnswer));
    EndLineMaybeFlush();
    switch (userAnswer) {
      case EUserAnswer::kYes: *answer = NOverwriteAnswer::kYes; break;
      case EUserAnswer::kNo: *answer = NOverwriteAnswer::kNo; break;
      case EUserAnswer::kAlways: *answer = NOverwriteAnswer::kYesToAll; break;
      case EUserAnswer::kSkipAll: *answer = NOverwriteAnswer::kNoToAll; break;
      case EUserAnswer::kAutoRename: *answer = NOverwriteAnswer::kAutoRename; break;
      // Quitting has no overwrite answer of its own; it travels back as E_ABORT.
      case EUserAnswer::kQuit: return E_ABORT;
      default: return E_FAIL;
    }
    return S_OK;
  });
}

HRESULT CExtractCallbackConsole::ReportItemStart(const wchar_t *name, bool /*isFolder*/,
                                                 int32_t askMode, const uint64_t *position) {
  return GuardedCall([&] {
    std::lock_guard<std::mutex> lock(ConsoleLock);
    // Kept even when no line is printed, because ReportItemResult names the item from it.
    ItemName = name ? name : L"";
    const char *command = "???";
    // Skipped items and unknown modes need log level 2, extracted and tested ones level 1. With
    // ItemLogLevel 1 an extracted a.txt at position 5 prints "- a.txt <5>", while a skipped one
    // prints nothing.
    uint32_t levelNeeded = 2;
    switch (askMode) {
      case NAskMode::kExtract: command = "-"; levelNeeded = 1; break;
      case NAskMode::kTest: command = "T"; levelNeeded = 1; break;
      case NAskMode::kSkip: command = "."; break;
      default: break;
    }
    bool linePrinted = false;
    if (ItemLogLevel >= levelNeeded && OutStream) {
      ClosePercentsForOutput();
      CConsoleOutStream &os = *OutStream;
      os << command;
      if (name)
        os << ' ' << name;
      if (position)
        os << " <" << *position << ">";
      EndLineMaybeFlush();
      linePrinted = true;
    }
    if (HasProgress()) {
      if (ProgressNameLevel >= 1) {
        Progress.ClearCurState();
        // At level 1 the progress line names the item only if no log line has just done so; above
        // 1 it names it in either case.
        if (ProgressNameLevel > 1 || !linePrinted) {
          Progress.Command = command;
          Progress.FileName = ItemName;
        }
      }
      Progress.Print();
    }
    return StopRequested() ? E_ABORT : S_OK;
  });
}

HRESULT CExtractCallbackConsole::ReportError(const wchar_t *message) {
  return GuardedCall([&] {
    std::lock_guard<std::mutex> lock(ConsoleLock);
    // Counted before printing, so the error makes the run fail even when there is no error stream.
    FileErrorsInCurrent++;
    FileErrors++;
    ClosePercentsAndFlushOutput();
    CConsoleOutStream &es = Or(ErrorStream);
    es << "ERROR: " << (message ? message : L"");
    es.Endl();
    es.Flush();
    return S_OK;
  });
}

HRESULT CExtractCallbackConsole::ReportItemResult(int32_t opRes, int32_t encrypted) {
  return GuardedCall([&] {
    std::lock_guard<std::mutex> lock(ConsoleLock);
    // Must come before the counters and the text: when the caller is going to ask for the password
    // again, this attempt may leave neither a file error nor a message.
    if (opRes != NOperationResult::kOK && StopForAnotherTry(MeansWrongPassword(opRes, encrypted)))
      return E_ABORT;
    if (opRes != NOperationResult::kOK) {
      FileErrorsInCurrent++;
      FileErrors++;
      if (ErrorStream) {
        ClosePercentsAndFlushOutput();
        CConsoleOutStream &es = *ErrorStream;
        es << ItemResultText(opRes, encrypted != 0);
        // The name is the one stored by the last ReportItemStart or ReportNamedItemResult, so
        // results have to follow their own item's start.
        if (!ItemName.empty())
          es << " : " << ItemName;
        es.Endl();
        es.Flush();
      }
    } else if (HasProgress()) {
      Progress.ClearCurState();
      // Counts successful items only, and only while progress is shown.
      Progress.Files++;
    }
    return S_OK;
  });
}

HRESULT CExtractCallbackConsole::ReportArchiveOpening(const wchar_t *path, bool testMode) {
  return GuardedCall([&] {
    ArchivesTried++;
    // These three describe the current archive and start afresh here; the totals run on until
    // Init. ReportExtractDone judges the archive by them.
    ErrorInCurrent = WarningInCurrent = false;
    FileErrorsInCurrent = 0;
    ClosePercentsForOutput();
    CConsoleOutStream &os = Or(OutStream);
    os.Endl();
    os << (testMode ? "Testing archive: " : "Extracting archive: ") << (path ? path : L"");
    os.Endl();
    // Stays the progress command until ReportArchiveOpened clears the state.
    if (HasProgress())
      Progress.Command = "Open";
    return S_OK;
  });
}

// Error and warning reports of every opened level, and the notice about a
// format that failed before another one opened the file.
void CExtractCallbackConsole::ReportOpenLevelProblems(const CCodecs *codecs,
                                                      const CArchiveChain &chain) {
  CConsoleOutStream &es = Or(ErrorStream);
  CConsoleOutStream &os = Or(OutStream);
  for (size_t i = 0; i < chain.Levels.size(); i++) {
    const COpenedArchive &level = *chain.Levels[i];
    const COpenErrorState &state = level.State;

    // The first level passes no path, since ReportArchiveOpening has already printed the archive's
    // name. Errors go to the error stream, warnings further down to the output stream.
    const uint64_t errors = PrintLevelProblems(es, i != 0 ? &level.Path : nullptr, "ERRORS:",
                                               state.EffectiveErrorFlags(), state.ErrorMessage);
    if (errors != 0) {
      // A level with both flags and a message adds 2.
      OpenErrors += errors;
      ErrorInCurrent = true;
      es.Endl();
      es.Flush();
    }
    const uint64_t warnings = PrintLevelProblems(os, i != 0 ? &level.Path : nullptr, "WARNINGS:",
                                                 state.EffectiveWarningFlags(), state.WarningMessage);
    if (warnings != 0) {
      OpenWarnings += warnings;
      WarningInCurrent = true;
      EndLineMaybeFlush();
    }

    // An index of 0 or more means that a format failed on this file. It marks the archive as
    // having a warning but does not add to OpenWarnings.
    if (state.FailingFormatIndex >= 0) {
      os << FormatNotice(codecs, level);
      WarningInCurrent = true;
    }
  }
}

HRESULT CExtractCallbackConsole::ReportArchiveOpened(CCodecs *codecs, const CArchiveChain &chain,
                                                     const wchar_t *path, HRESULT result) {
  return GuardedCall([&] {
    // Tested before any output or counting, so that another try starts without error texts from
    // this one.
    if (result != S_OK && StopForAnotherTry(chain.PasswordWasAsked))
      return E_ABORT;
    if (HasProgress()) {
      Progress.ClosePrint(true);
      // The file count of the progress line starts again with each archive.
      Progress.Files = 0;
      Progress.ClearCurState();
    }
    ClosePercentsAndFlushOutput();

    // Runs for failed opens as well, so problems of the levels that did open are still shown.
    ReportOpenLevelProblems(codecs, chain);

    CConsoleOutStream &os = Or(OutStream);
    if (result == S_OK) {
      RINOK(PrintArchiveListing(os, codecs, chain));
      os.Endl();
      return S_OK;
    }
    // A failed open is counted here and not in ArchivesWithError. The method still returns S_OK,
    // because the report itself succeeded.
    ArchivesCantOpen++;
    os.Flush();
    CConsoleOutStream &es = Or(ErrorStream);
    es << "ERROR: " << (path ? path : L"");
    es.Endl();
    PrintOpenFailure(es, codecs, chain);
    // S_FALSE gets no line of its own after PrintOpenFailure; other codes add their text.
    if (result != S_FALSE) {
      if (result == E_OUTOFMEMORY)
        es << "Can't allocate required memory";
      else
        es << ResultCodeTextNarrow(result);
      es.Endl();
    }
    es.Flush();
    return S_OK;
  });
}

HRESULT CExtractCallbackConsole::ReportNoFiles() {
  return GuardedCall([&] {
    ClosePercentsForOutput();
    CConsoleOutStream &os = Or(OutStream);
    os.Endl();
    os << "No files to process";
    EndLineMaybeFlush();
    return S_OK;
  });
}

HRESULT CExtractCallbackConsole::ReportExtractDone(HRESULT result) {
  return GuardedCall([&] {
    std::lock_guard<std::mutex> lock(ConsoleLock);
    ClosePercents();
    Progress.ClearCurState();
    CConsoleOutStream &os = Or(OutStream);
    os.Flush();
    if (result == S_OK) {
      // Errors outweigh warnings: an archive with a warning and one failed item counts only in
      // ArchivesWithError. ErrorInCurrent covers errors found while opening, which can occur with
      // no failed item.
      if (FileErrorsInCurrent == 0 && !ErrorInCurrent) {
        if (WarningInCurrent)
          ArchivesWithWarning++;
        else
          ArchivesOk++;
        os << "Everything is Ok";
        os.Endl();
      } else {
        ArchivesWithError++;
        os.Endl();
        // Left out when only opening errors were found, as those were printed by
        // ReportOpenLevelProblems.
        if (FileErrorsInCurrent != 0) {
          os << "Sub items Errors: " << FileErrorsInCurrent;
          os.Endl();
        }
      }
      if (FlushEachLine)
        os.Flush();
      return S_OK;
    }
    // Counted before the test below, so a run that is cancelled or stopped also shows an archive
    // with an error.
    ArchivesWithError++;
    // A cancel and a full disk stop the run; the driver sees them as its result.
    if (StopsTheRun(result))
      return result;
    CConsoleOutStream &es = Or(ErrorStream);
    es.Endl();
    es << "ERROR: ";
    if (result == E_OUTOFMEMORY)
      es << "Can't allocate required memory!";
    else
      es << ResultCodeTextNarrow(result);
    es.Endl();
    es.Flush();
    // The failure has been printed and counted, so S_OK lets the caller carry on; it must look at
    // the counters to learn of it.
    return S_OK;
  });
}

HRESULT CExtractCallbackConsole::SetPassword(const UString &password) {
  // A separate flag, so that an empty password still counts as one that was given.
  HavePassword = true;
  KnownPassword = password;
  return S_OK;
}

HRESULT CExtractCallbackConsole::ReportNamedItemResult(int32_t opRes, int32_t encrypted,
                                                       const wchar_t *name) {
  // Success returns early and leaves both ItemName and the progress file count as they were.
  if (opRes == NOperationResult::kOK)
    return S_OK;
  ItemName = name ? name : L"";
  // ReportItemResult takes ConsoleLock itself. It must not be held here, since a std::mutex cannot
  // be locked twice by one thread.
  return ReportItemResult(opRes, encrypted);
}

HRESULT CExtractCallbackConsole::GetTextPassword(BSTR *password) {
  return GuardedCall([&] {
    // Held for the whole of CopyPassword, so a password request does not mix with reports made
    // under the same lock.
    std::lock_guard<std::mutex> lock(ConsoleLock);
    return CopyPassword(password);
  });
}
