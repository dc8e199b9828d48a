// Command-line options of one subcommand: "--name VALUE", "--name=VALUE",
// short "-x VALUE" forms, flags, and the positional arguments in order.
#pragma once

#include <map>
#include <string>
#include <vector>

struct COptionRule {
  const char *Long;   // without the leading "--"
  char Short;         // 0: none
  bool TakesValue;
  bool Repeatable;
};

struct CParsedArgs {
  std::map<std::string, std::vector<std::string>> Values;  // by long name
  std::vector<std::string> Positional;

  bool Has(const std::string &name) const { return Values.count(name) != 0; }
  // The value given (the last one), or def.
  std::string Get(const std::string &name, const std::string &def = "") const;
};

// Throws CPackError for an unknown option, a missing value or a repeated
// option that may be given once.
CParsedArgs ParseArgs(const std::vector<std::string> &args, const std::vector<COptionRule> &rules);
