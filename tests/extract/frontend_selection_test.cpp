// Selection rules: where AddRule puts a rule, when a node allows
// everything, and which item paths a rule tree selects.
#include <gtest/gtest.h>

#include "extract/selection.h"

namespace {

// Each row adds one rule to an empty rule set, then checks the prefix, the node and the item it
// produced. A row that expects a sub-node steps down one level first.
TEST(SelectionRules, AddRulePlacesRulesUnderTheirPrefix) {
  const struct {
    const wchar_t *path;
    int32_t pathMode;
    bool recursive, wildcard;
    // The leading part split off the path, such as "/", "../" or "a/./"; empty for a plain
    // relative path.
    const wchar_t *prefix;
    const wchar_t *subNode;  // "" when the rule stays at the prefix's root
    UStringVector parts;
    // A trailing slash clears forFile, so "docs/" is for folders alone. wildcardKept needs both
    // the flag and a wildcard in the path: "src/main.c" loses the flag, and "a?c" added without it
    // stays literal.
    bool forFile, wildcardKept;
  } cases[] = {
      {L"*", 0, true, true, L"", L"", {L"*"}, true, true},
      {L"docs/", 0, true, true, L"", L"", {L"docs"}, false, false},
      {L"a?c", 0, false, false, L"", L"", {L"a?c"}, true, false},
      {L"src/main.c", 0, false, true, L"", L"src", {L"main.c"}, true, false},
      {L"src/*.c", 0, true, true, L"", L"", {L"src", L"*.c"}, true, true},
      {L"/abs/x", 0, false, false, L"/", L"abs", {L"x"}, true, false},
      {L"../up/f", 0, false, false, L"../", L"up", {L"f"}, true, false},
      {L"a/./b", 0, false, false, L"a/./", L"", {L"b"}, true, false},
      {L"plain", 1, false, false, L"", L"", {L"plain"}, true, false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.path, c.path + wcslen(c.path)));
    CSelectionRules rules;
    rules.AddRule(c.pathMode, true, c.path, c.recursive, c.wildcard);
    // Stops here on a wrong count, because the next lines index the first element.
    ASSERT_EQ(rules.Prefixes.size(), 1u);
    EXPECT_EQ(rules.Prefixes[0].Prefix, c.prefix);
    const CSelectionNode *node = &rules.Prefixes[0].Head;
    if (*c.subNode) {
      ASSERT_EQ(node->SubNodes.size(), 1u);
      node = &node->SubNodes[0];
      EXPECT_EQ(node->Name, c.subNode);
    }
    ASSERT_EQ(node->IncludeItems.size(), 1u);
    const CSelectionItem &item = node->IncludeItems[0];
    EXPECT_EQ(item.PathParts, c.parts);
    EXPECT_EQ(item.ForFile, c.forFile);
    // Holds in each row: a rule takes folders whether or not its path ends in a slash.
    EXPECT_TRUE(item.ForDir);
    EXPECT_EQ(item.Recursive, c.recursive);
    EXPECT_EQ(item.WildcardMatching, c.wildcardKept);
  }
}

// The commit stops at the empty second rule, so "a" is in, "b" is not, and the queue is emptied
// all the same.
TEST(SelectionRules, EmptyPathIsAnError) {
  CSelectionRules rules;
  rules.AddPendingRule(true, L"a", false, false);
  rules.AddPendingRule(true, L"", true, true);
  rules.AddPendingRule(true, L"b", false, false);
  EXPECT_EQ(rules.CommitPendingRules(0), E_INVALIDARG);
  EXPECT_TRUE(rules.PendingItems.empty());
  // The rules before the empty one stand; none after it was added.
  ASSERT_EQ(rules.Prefixes.size(), 1u);
  ASSERT_EQ(rules.Prefixes[0].Head.IncludeItems.size(), 1u);
  EXPECT_EQ(rules.Prefixes[0].Head.IncludeItems[0].PathParts, UStringVector{L"a"});
  EXPECT_EQ(rules.AddRule(0, true, L"", false, false), E_INVALIDARG);
}

// Includes and excludes go to separate lists, so "b" leaves no gap: "a" and "c" are entries 0 and
// 1 of the includes, in the order they were added.
TEST(SelectionRules, PendingRulesAreCommittedInOrder) {
  CSelectionRules rules;
  rules.AddPendingRule(true, L"a", false, false);
  rules.AddPendingRule(false, L"b", false, false);
  rules.AddPendingRule(true, L"c", false, false);
  rules.CommitPendingRules(0);
  EXPECT_TRUE(rules.PendingItems.empty());
  ASSERT_EQ(rules.Prefixes.size(), 1u);
  const CSelectionNode &head = rules.Prefixes[0].Head;
  ASSERT_EQ(head.IncludeItems.size(), 2u);
  EXPECT_EQ(head.IncludeItems[0].PathParts, UStringVector{L"a"});
  EXPECT_EQ(head.IncludeItems[1].PathParts, UStringVector{L"c"});
  ASSERT_EQ(head.ExcludeItems.size(), 1u);
  EXPECT_EQ(head.ExcludeItems[0].PathParts, UStringVector{L"b"});
}

// Each false row departs from the lone star in one respect: no wildcard matching, folders only,
// another pattern, an exclusion, a second include, or a sub-node made by "d/x". Recursion makes no
// difference.
TEST(SelectionRules, OnlyTheSingleStarRuleAllowsEverything) {
  const struct {
    const char *name;
    std::vector<std::tuple<bool, const wchar_t *, bool, bool>> rules;  // include, path, recursive, wildcard
    bool allows;
  } cases[] = {
      {"star", {{true, L"*", true, true}}, true},
      {"star not recursive", {{true, L"*", false, true}}, true},
      {"star without wildcards", {{true, L"*", true, false}}, false},
      {"folders only", {{true, L"*/", true, true}}, false},
      {"other pattern", {{true, L"*.*", true, true}}, false},
      {"with exclusion", {{true, L"*", true, true}, {false, L"x", true, true}}, false},
      {"two includes", {{true, L"*", true, true}, {true, L"*", true, true}}, false},
      {"with sub-node", {{true, L"*", true, true}, {true, L"d/x", false, false}}, false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    CSelectionRules rules;
    for (const auto &r : c.rules)
      rules.AddPendingRule(std::get<0>(r), std::get<1>(r), std::get<2>(r), std::get<3>(r));
    rules.CommitPendingRules(0);
    EXPECT_EQ(rules.Prefixes[0].Head.AllowsEverything(), c.allows);
  }
}

// A folder that matches brings its content along: "x.txt/in.bin" is selected by "*.txt" through
// its folder. An exclusion beats an include even from a deeper node, as "src/gen.c" does against
// the star at the root.
TEST(SelectionRules, SelectsMatchingItemsAndWhatIsInsideMatchingFolders) {
  struct Probe {
    const wchar_t *path;
    // The same path can give two answers: "docs/" refuses a file named docs but takes the folder.
    bool isFile, selected;
  };
  const struct {
    const char *name;
    std::vector<std::tuple<bool, const wchar_t *, bool>> rules;  // include, path, recursive
    std::vector<Probe> probes;
  } cases[] = {
      {"star",
       {{true, L"*", true}},
       {{L"a", true, true}, {L"d/e/f", true, true}, {L"d", false, true}}},
      {"extension anywhere",
       {{true, L"*.txt", true}},
       {{L"a.txt", true, true}, {L"d/b.txt", true, true}, {L"c.bin", true, false},
        {L"x.txt/in.bin", true, true}}},
      {"named folder",
       {{true, L"docs", false}},
       {{L"docs", false, true}, {L"docs/a", true, true}, {L"other/docs", true, false}}},
      {"folders only",
       {{true, L"docs/", false}},
       {{L"docs", true, false}, {L"docs", false, true}, {L"docs/x", true, true}}},
      {"exclusion wins",
       {{true, L"*", true}, {false, L"*.tmp", true}},
       {{L"a", true, true}, {L"a.tmp", true, false}, {L"d/a.tmp", true, false}}},
      {"path below a sub-node",
       {{true, L"src/main.c", false}},
       {{L"src/main.c", true, true}, {L"src/other.c", true, false}, {L"main.c", true, false}}},
      {"exclusion inside a sub-node",
       {{true, L"*", true}, {false, L"src/gen.c", false}},
       {{L"src/gen.c", true, false}, {L"src/main.c", true, true}}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    // All rules of a row have an empty prefix, so they meet under Prefixes[0], whose head is asked
    // below.
    CSelectionRules rules;
    for (const auto &r : c.rules)
      rules.AddRule(0, std::get<0>(r), std::get<1>(r), std::get<2>(r), true);
    const CSelectionNode &head = rules.Prefixes[0].Head;
    for (const Probe &p : c.probes) {
      const std::wstring path = p.path;
      UStringVector parts;
      // Splits the path at its slashes, since Selects takes parts. For "d/e/f" start is 0, 2 and
      // 4, giving "d", "e" and "f".
      for (size_t start = 0;;) {
        const size_t slash = path.find(L'/', start);
        // Without a further slash, npos as the length takes the rest of the path, so a path with
        // no slash gives one part.
        parts.push_back(path.substr(start, slash == std::wstring::npos ? slash : slash - start));
        if (slash == std::wstring::npos)
          break;
        start = slash + 1;
      }
      // The streamed path and kind tell which probe of the row failed.
      EXPECT_EQ(head.Selects(parts, p.isFile), p.selected)
          << std::string(path.begin(), path.end()) << (p.isFile ? " file" : " folder");
    }
  }
}

}  // namespace
