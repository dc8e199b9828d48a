/*
 * Turns result codes into display text, taking only the out-of-memory message from the string
 * tables.
 */
#include "gui/result_text.h"

#include "common/error_text.h"
#include "extract/file_names.h"
#include "gui/string_table.h"

UString ResultCodeText(HRESULT code) { return NarrowToWide(ResultCodeTextNarrow(code)); }

UString ResultText(HRESULT code) {
  if (code == E_OUTOFMEMORY)
    return MyLoadString(3000);
  return ResultCodeText(code);
}
