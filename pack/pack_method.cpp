/*
 * Translates methods and filters between enum values, command-line names and 7z ids. Filters share
 * one table that is searched in either direction, so a new filter needs one row.
 */
#include "pack/pack_method.h"

#include "engine/public/format_ids.h"

namespace {

struct CFilterInfo {
  EBranchFilter Filter;
  const char *Name;
  uint64_t Id;
};
namespace NMethodId = NEngine::NMethodId;
const CFilterInfo kFilters[] = {
    {EBranchFilter::kNone, "none", 0},
    {EBranchFilter::kX86, "x86", NMethodId::kX86},
    {EBranchFilter::kArm, "arm", NMethodId::kArm},
    {EBranchFilter::kArmt, "armt", NMethodId::kArmt},
    {EBranchFilter::kPpc, "ppc", NMethodId::kPpc},
    {EBranchFilter::kSparc, "sparc", NMethodId::kSparc},
    {EBranchFilter::kIa64, "ia64", NMethodId::kIa64},
};

}  // namespace

const char *MethodName(EMethod method) {
  switch (method) {
    case EMethod::kLzma2: return "lzma2";
    case EMethod::kLzma: return "lzma";
    case EMethod::kCopy: return "copy";
  }
  return "?";
}

// Compares against MethodName, so each spelling exists once. On failure method is left unchanged.
bool ParseMethodName(const std::string &text, EMethod &method) {
  for (EMethod m : {EMethod::kLzma2, EMethod::kLzma, EMethod::kCopy})
    if (text == MethodName(m)) {
      method = m;
      return true;
    }
  return false;
}

const char *FilterName(EBranchFilter filter) {
  for (const CFilterInfo &f : kFilters)
    if (f.Filter == filter)
      return f.Name;
  return "?";
}

// Matching is exact. "auto" has no row and returns false, so a caller accepting it must handle it
// separately.
bool ParseFilterName(const std::string &text, EBranchFilter &filter) {
  for (const CFilterInfo &f : kFilters)
    if (text == f.Name) {
      filter = f.Filter;
      return true;
    }
  return false;
}

uint64_t FilterMethodId(EBranchFilter filter) {
  for (const CFilterInfo &f : kFilters)
    if (f.Filter == filter)
      return f.Id;
  // The same value as for kNone, so 0 also covers a filter without a row.
  return 0;
}
