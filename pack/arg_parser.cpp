/*
 * Sorts arguments into options and positionals in one pass, guided by the caller's rules. Short
 * and long spellings are both stored under the long name, so later lookups need only that one.
 */
#include "pack/arg_parser.h"

#include "pack/pack_error.h"

std::string CParsedArgs::Get(const std::string &name, const std::string &def) const {
  // A stored name has at least one value, which makes back() valid here.
  const auto it = Values.find(name);
  return it == Values.end() ? def : it->second.back();
}

CParsedArgs ParseArgs(const std::vector<std::string> &args, const std::vector<COptionRule> &rules) {
  CParsedArgs out;
  bool optionsEnded = false;
  for (size_t i = 0; i < args.size(); i++) {
    const std::string &a = args[i];
    // A lone "-" counts as positional, as does everything after "--".
    if (optionsEnded || a.size() < 2 || a[0] != '-') {
      out.Positional.push_back(a);
      continue;
    }
    if (a == "--") {
      optionsEnded = true;
      continue;
    }
    const COptionRule *rule = nullptr;
    std::string inlineValue;
    bool hasInline = false;
    if (a[1] == '-') {
      std::string name = a.substr(2);
      // Splits at the first '=', so "--name=a=b" gives the value "a=b".
      const size_t eq = name.find('=');
      if (eq != std::string::npos) {
        inlineValue = name.substr(eq + 1);
        hasInline = true;
        name.resize(eq);
      }
      for (const COptionRule &s : rules)
        if (name == s.Long)
          rule = &s;
    } else if (a.size() >= 2) {
      for (const COptionRule &s : rules)
        if (s.Short != 0 && a[1] == s.Short)
          rule = &s;
      if (rule && a.size() > 2) {
        // Flags cannot be bundled: "-ab" is an unknown option when a is a flag, while for an
        // option with a value "-x5" means "5".
        if (!rule->TakesValue)
          rule = nullptr;
        else {
          inlineValue = a.substr(2);
          hasInline = true;
        }
      }
    }
    if (!rule)
      ThrowPackError("unknown option " + a + " (see trsfx-pack --help)");
    std::string value;
    // The next argument is taken as the value even if it starts with '-'.
    if (rule->TakesValue) {
      if (hasInline)
        value = inlineValue;
      else if (i + 1 < args.size())
        value = args[++i];
      else
        ThrowPackError("option --" + std::string(rule->Long) + " needs a value");
    } else if (hasInline) {
      ThrowPackError("option --" + std::string(rule->Long) + " takes no value");
    }
    // A flag stores an empty string, so Has finds it and a repetition is noticed.
    std::vector<std::string> &slot = out.Values[rule->Long];
    if (!slot.empty() && !rule->Repeatable)
      ThrowPackError("option --" + std::string(rule->Long) + " given twice");
    slot.push_back(value);
  }
  return out;
}
