#pragma once
// Which modules are installed and which are switched on, by module identifier
// ("inboundFirewall", "dnsControl"...).

#include <set>
#include <string>

namespace corvane {

struct ModuleActivations {
  std::set<std::string> enabled;
  std::set<std::string> installed;

  bool operator==(const ModuleActivations&) const = default;
};

}  // namespace corvane
