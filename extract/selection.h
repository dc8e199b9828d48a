// Item selection: wildcard rules grouped by path prefix into rule trees.
// The installer selects everything with the single rule "*".
#pragma once

#include <cstdint>
#include <vector>

#include "common/strings.h"
#include "common/types.h"

struct CSelectionItem {
  UStringVector PathParts;
  bool Recursive = false;
  bool ForFile = true;
  bool ForDir = true;
  bool WildcardMatching = false;

  // Whether the rule matches the item path (parts), itself or, for a
  // recursive rule, at any depth below the start of the path.
  bool Matches(const UStringVector &parts, bool isFile) const;
};

struct CSelectionNode {
  UString Name;
  std::vector<CSelectionNode> SubNodes;
  std::vector<CSelectionItem> IncludeItems;
  std::vector<CSelectionItem> ExcludeItems;

  // True when the node holds exactly one include rule "*" for files and
  // folders with wildcards and nothing else: every item is selected.
  bool AllowsEverything() const;
  // Adds a rule below this node, descending into sub-nodes named by the
  // rule's leading literal parts.
  void AddItem(bool include, const CSelectionItem &item);
  // Whether an item with these path parts is selected: some include rule
  // matches it or one of its parent folders, and no exclude rule does.
  bool Selects(const UStringVector &parts, bool isFile) const;

 private:
  // 1 selected, -1 excluded, 0 no rule speaks about the item.
  int Decide(const UStringVector &parts, bool isFile) const;
};

struct CSelectionPrefix {
  UString Prefix;
  CSelectionNode Head;
};

struct CSelectionPreItem {
  UString Path;
  bool Include = true;
  bool Recursive = false;
  bool WildcardMatching = false;
};

struct CSelectionRules {
  std::vector<CSelectionPrefix> Prefixes;
  std::vector<CSelectionPreItem> PendingItems;

  void AddPendingRule(bool include, const UString &path, bool recursive, bool wildcardMatching);
  // Adds the pending rules in order up to the first that fails, then
  // empties the pending list; that failure is the result.
  HRESULT CommitPendingRules(int32_t pathMode);
  // E_INVALIDARG for an empty path.
  HRESULT AddRule(int32_t pathMode, bool include, const UString &path, bool recursive,
                  bool wildcardMatching);
};
