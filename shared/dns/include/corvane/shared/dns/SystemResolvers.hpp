#pragma once
// The set of DNS resolver addresses the system is configured with, re-read at most every two
// seconds so that a burst of new flows costs one read of the configuration.
//
// Members are canonical address texts: parsed, IPv4-mapped IPv6 turned into IPv4, written with
// IPAddress::description, never with a zone suffix. Callers compare the canonical text of a
// flow's remote address with them.

#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "corvane/platform/Date.hpp"
#include "corvane/platform/SystemResolverSource.hpp"

namespace corvane {

class SystemResolvers {
 public:
  // How long a read set is reused.
  static constexpr double reuseSeconds = 2.0;

  // `source` reads the system's configuration (the platform's resolv.conf reader in the programs).
  explicit SystemResolvers(SystemResolverSourcePtr source);

  // The set read less than two seconds before `now`, else a fresh one (also when the clock went
  // back past the last read). The configuration is read without holding the lock, so two callers
  // that miss at once may both read; the later store wins.
  std::set<std::string> addresses(Date now);

  // A freshly read set; what addresses() stores.
  std::set<std::string> read() const;

 private:
  SystemResolverSourcePtr source_;
  std::mutex mutex_;
  std::set<std::string> addresses_;
  Date readAt_ = Date::distantPast();
};

// Canonical texts of configured entries: each is cut at its first "%" (an IPv6 zone), trimmed of
// spaces and tabs, read as an address (anything else is skipped) and unmapped.
std::set<std::string> normalizedResolverAddresses(const std::vector<std::string>& texts);

}  // namespace corvane
