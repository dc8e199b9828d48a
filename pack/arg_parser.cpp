#include "pack/arg_parser.h"

#include "pack/pack_error.h"

std::string CParsedArgs::Get(const std::string &name, const std::string &def) const {
  const auto it = Values.find(name);
  return it == Values.end() ? def : it->second.back();
}

CParsedArgs ParseArgs(const std::vector<std::string> &args, const std::vector<COptionSpec> &specs) {
  CParsedArgs out;
  bool optionsEnded = false;
  for (size_t i = 0; i < args.size(); i++) {
    const std::string &a = args[i];
    if (optionsEnded || a.size() < 2 || a[0] != '-') {
      out.Positional.push_back(a);
      continue;
    }
    if (a == "--") {
      optionsEnded = true;
      continue;
    }
    const COptionSpec *spec = nullptr;
    std::string inlineValue;
    bool hasInline = false;
    if (a[1] == '-') {
      std::string name = a.substr(2);
      const size_t eq = name.find('=');
      if (eq != std::string::npos) {
        inlineValue = name.substr(eq + 1);
        hasInline = true;
        name.resize(eq);
      }
      for (const COptionSpec &s : specs)
        if (name == s.Long)
          spec = &s;
    } else if (a.size() >= 2) {
      for (const COptionSpec &s : specs)
        if (s.Short != 0 && a[1] == s.Short)
          spec = &s;
      if (spec && a.size() > 2) {
        if (!spec->TakesValue)
          spec = nullptr;
        else {
          inlineValue = a.substr(2);
          hasInline = true;
        }
      }
    }
    if (!spec)
      ThrowPackError("unknown option " + a + " (see trsfx-pack --help)");
    std::string value;
    if (spec->TakesValue) {
      if (hasInline)
        value = inlineValue;
      else if (i + 1 < args.size())
        value = args[++i];
      else
        ThrowPackError("option --" + std::string(spec->Long) + " needs a value");
    } else if (hasInline) {
      ThrowPackError("option --" + std::string(spec->Long) + " takes no value");
    }
    std::vector<std::string> &slot = out.Values[spec->Long];
    if (!slot.empty() && !spec->Repeatable)
      ThrowPackError("option --" + std::string(spec->Long) + " given twice");
    slot.push_back(value);
  }
  return out;
}
