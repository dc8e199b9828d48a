#include "pack/pack_method.h"

namespace {

struct CFilterInfo {
  EBranchFilter Filter;
  const char *Name;
  uint64_t Id;
};
const CFilterInfo kFilters[] = {
    {EBranchFilter::kNone, "none", 0},          {EBranchFilter::kX86, "x86", 0x03030103},
    {EBranchFilter::kArm, "arm", 0x03030501},   {EBranchFilter::kArmt, "armt", 0x03030701},
    {EBranchFilter::kPpc, "ppc", 0x03030205},   {EBranchFilter::kSparc, "sparc", 0x03030805},
    {EBranchFilter::kIa64, "ia64", 0x03030401},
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
  return 0;
}
