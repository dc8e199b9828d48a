/*
 * Builds the final error message from up to three sources: a caught exception, the result code and
 * the work's own error text. The exception text displaces the result text, and the work error is
 * appended to whichever was chosen.
 */
#include "gui/work_outcome.h"

#include "extract/file_names.h"
#include "gui/result_text.h"

UString CurrentExceptionText() {
  try {
    // Rethrows the current exception to sort it by type; with none active this would terminate the
    // program.
    throw;
  } catch (const wchar_t *text) {
    return text ? text : L"";
  } catch (const UString &text) {
    return text;
  } catch (const char *text) {
    return NarrowToWide(text ? text : "");
  } catch (int value) {
    // The cast shows negative values as unsigned: -1 gives "Error #4294967295".
    return L"Error #" + std::to_wstring(static_cast<unsigned>(value));
  } catch (unsigned value) {
    return L"Error #" + std::to_wstring(value);
  } catch (long value) {
    return L"Error #" + std::to_wstring(static_cast<unsigned long>(value));
  } catch (unsigned long value) {
    return L"Error #" + std::to_wstring(value);
  } catch (...) {
    return L"Error";
  }
}

UString FinalErrorText(HRESULT result, const UString &exceptionText, const UString &workError) {
  UString message = exceptionText;
  // E_FAIL says no more than that the work failed, which its own text says.
  const bool workErrorTellsAll = result == E_FAIL && !workError.empty();
  if (result != E_ABORT && message.empty() && result != S_OK && !workErrorTellsAll)
    message = ResultText(result);
  if (!workError.empty()) {
    if (!message.empty())
      message += L'\n';
    message += workError;
  }
  return message;
}
