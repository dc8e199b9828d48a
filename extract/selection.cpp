/*
 * Sorts include and exclude rules into trees of folder names, one tree per path prefix, and
 * decides from a tree whether an item is selected. Rules may wait in PendingItems until
 * CommitPendingRules hands them to AddRule, which splits the path, finds or creates the prefix
 * entry and passes the remaining parts to AddItem. Selects then asks Decide, which drops one
 * leading path part per tree level. An exclude rule that matches on any level reached overrides
 * the includes.
 */
#include "extract/selection.h"

#include "extract/item_paths.h"
#include "extract/wildcard.h"

namespace {

bool HasWildcard(const UString &s) { return s.find_first_of(L"*?") != UString::npos; }
bool IsDotsPart(const UString &s) { return s == L"." || s == L".."; }

// Case-sensitive.
bool WildcardMatch(const wchar_t *name, const wchar_t *pattern) {
  return NExtract::MatchWildcardWith(name, pattern, [](wchar_t a, wchar_t b) { return a == b; });
}

}  // namespace

bool CSelectionItem::Matches(const UStringVector &parts, bool isFile) const {
  const size_t n = PathParts.size();
  auto matchAt = [&](size_t start) {
    // The rule has more parts than are left of the item path; this also bounds the index below.
    if (start + n > parts.size())
      return false;
    for (size_t i = 0; i < n; i++) {
      const UString &rule = PathParts[i];
      const UString &part = parts[start + i];
      if (WildcardMatching ? !WildcardMatch(part.c_str(), rule.c_str()) : rule != part)
        return false;
    }
    if (start + n == parts.size())
      return isFile ? ForFile : ForDir;
    return ForDir;  // the rule names a folder that holds the item
  };
  if (!Recursive)
    return matchAt(0);
  // A recursive rule is tried at every depth: "*.txt" fails on the "a" of a/x.txt and matches at
  // start 1.
  for (size_t start = 0; start + n <= parts.size(); start++)
    if (matchAt(start))
      return true;
  return false;
}

// Looks at the form of the rules, not their effect: adding "*" twice gives false, although Selects
// still accepts each item.
bool CSelectionNode::AllowsEverything() const {
  if (!Name.empty() || !SubNodes.empty() || !ExcludeItems.empty() || IncludeItems.size() != 1)
    return false;
  const CSelectionItem &item = IncludeItems[0];
  return item.ForFile && item.ForDir && item.WildcardMatching && item.PathParts.size() == 1 &&
         item.PathParts[0] == L"*";
}

void CSelectionNode::AddItem(bool include, const CSelectionItem &itemIn) {
  CSelectionItem item = itemIn;
  CSelectionNode *node = this;
  // A fixed leading folder name of a non-recursive rule becomes a sub-node.
  while (!item.Recursive && item.PathParts.size() > 1 &&
         !(item.WildcardMatching && HasWildcard(item.PathParts[0]))) {
    const UString name = item.PathParts[0];
    item.PathParts.erase(item.PathParts.begin());
    CSelectionNode *sub = nullptr;
    for (CSelectionNode &candidate : node->SubNodes)
      if (candidate.Name == name)
        sub = &candidate;
    if (!sub) {
      // Growing the vector may move its elements, so sub is taken only afterwards. node stays
      // valid because it lives in its parent's vector, which is not touched here.
      node->SubNodes.emplace_back();
      sub = &node->SubNodes.back();
      sub->Name = name;
    }
    node = sub;
  }
  (include ? node->IncludeItems : node->ExcludeItems).push_back(item);
}

int CSelectionNode::Decide(const UStringVector &parts, bool isFile) const {
  for (const CSelectionItem &item : ExcludeItems)
    if (item.Matches(parts, isFile))
      return -1;
  int decision = 0;
  // Rules in a sub-node need at least one part after the folder name. For the rule "a/b", item
  // a/b/c goes to sub-node "a" as b/c, where "b" matches as a folder holding the item.
  if (parts.size() > 1) {
    const UStringVector tail(parts.begin() + 1, parts.end());
    for (const CSelectionNode &sub : SubNodes) {
      if (sub.Name != parts[0])
        continue;
      const int subDecision = sub.Decide(tail, isFile);
      if (subDecision < 0)
        return -1;
      if (subDecision > 0)
        decision = 1;
    }
  }
  if (decision == 0)
    for (const CSelectionItem &item : IncludeItems)
      if (item.Matches(parts, isFile))
        return 1;
  return decision;
}

bool CSelectionNode::Selects(const UStringVector &parts, bool isFile) const {
  return Decide(parts, isFile) > 0;
}

void CSelectionRules::AddPendingRule(bool include, const UString &path, bool recursive,
                                     bool wildcardMatching) {
  CSelectionPreItem pre;
  pre.Path = path;
  pre.Include = include;
  pre.Recursive = recursive;
  pre.WildcardMatching = wildcardMatching;
  PendingItems.push_back(pre);
}

HRESULT CSelectionRules::CommitPendingRules(int32_t pathMode) {
  HRESULT result = S_OK;
  for (const CSelectionPreItem &pre : PendingItems) {
    result = AddRule(pathMode, pre.Include, pre.Path, pre.Recursive, pre.WildcardMatching);
    if (result != S_OK)
      break;
  }
  PendingItems.clear();
  return result;
}

HRESULT CSelectionRules::AddRule(int32_t pathMode, bool include, const UString &path,
                                 bool recursive, bool wildcardMatching) {
  if (path.empty())
    return E_INVALIDARG;
  UStringVector parts = NExtract::SplitPathParts(path);
  bool forFile = true;
  if (parts.back().empty()) {  // "dir/": the rule is for folders only
    parts.pop_back();
    forFile = false;
  }

  // A plain relative path belongs to the empty prefix; otherwise the root
  // and everything up to the last "." or ".." part form the prefix.
  bool hasDots = false;
  for (const UString &p : parts)
    hasDots = hasDots || IsDotsPart(p);
  size_t prefixParts = 0;
  // The path "../x/./y*" has its last dots part at index 2, so the prefix becomes "../x/./" and
  // "y*" is left as the rule. An absolute path has an empty first part, which gives the prefix
  // "/".
  if (!(pathMode == 0 && !parts.empty() && !parts[0].empty() && !hasDots)) {
    if (!parts.empty() && parts[0].empty())
      prefixParts = 1;
    for (size_t i = 0; i < parts.size(); i++)
      if (IsDotsPart(parts[i]))
        prefixParts = i + 1;
  }
  UString prefix;
  for (size_t i = 0; i < prefixParts; i++)
    prefix += parts[i] + L"/";
  // Nothing may be left, as with "./"; a rule without parts matches any item below the prefix
  // through ForDir.
  parts.erase(parts.begin(), parts.begin() + static_cast<std::ptrdiff_t>(prefixParts));

  CSelectionPrefix *entry = nullptr;
  for (CSelectionPrefix &candidate : Prefixes)
    if (candidate.Prefix == prefix)
      entry = &candidate;
  if (!entry) {
    Prefixes.emplace_back();
    entry = &Prefixes.back();
    entry->Prefix = prefix;
  }

  CSelectionItem item;
  item.PathParts = parts;
  item.Recursive = recursive;
  item.ForFile = forFile;
  item.ForDir = true;
  bool anyWildcard = false;
  for (const UString &p : parts)
    anyWildcard = anyWildcard || HasWildcard(p);
  // Without a wildcard character the parts are compared as plain text, which also lets AddItem
  // turn leading folders into sub-nodes.
  item.WildcardMatching = wildcardMatching && anyWildcard;
  entry->Head.AddItem(include, item);
  return S_OK;
}
