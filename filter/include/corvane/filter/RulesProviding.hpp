#pragma once
// What the filter's service reaches of the filter's state: rules, settings, the tracker and
// inbound-block lists and the blocklist index, as typed records the service decoded at its edge.
// The one implementation in the filter is GateRulesProvider; tests may give their own.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "corvane/shared/blocklist/TrackerList.hpp"
#include "corvane/shared/protocol/FilterSettings.hpp"
#include "corvane/shared/records/InboundBlockList.hpp"
#include "corvane/shared/rules/Rule.hpp"

namespace corvane {

class RulesProviding {
 public:
  virtual ~RulesProviding() = default;
  // The user's stored rules (not the session or organisation rules).
  virtual std::vector<Rule> rules() = 0;
  // The organization's rules in force.
  virtual std::vector<Rule> organizationRules() = 0;
  // Each replaces its part whole; false when nothing changed. The managed preferences the filter
  // reads itself hold below the service: a settings or organisation-rules update they refuse is
  // false too (ManagedPolicy).
  virtual bool replaceRules(std::vector<Rule> rules) = 0;
  virtual bool updateSettings(FilterSettings settings) = 0;
  virtual bool updateTrackerList(const std::vector<std::string>& hosts) = 0;
  virtual bool updateInboundBlocks(std::vector<InboundBlockList::Entry> entries) = 0;
  virtual bool updateOrganizationRules(std::vector<Rule> rules) = 0;
  // A rule kept until the filter restarts, never stored.
  virtual bool addSessionRule(Rule rule) = 0;
  // A copy of the settings in force.
  virtual FilterSettings settings() = 0;
  // The inbound blocks in force, whether blocking is on or not.
  virtual InboundBlockList inboundBlocks() = 0;
  // The tracker state in force: a new object after each change of it, so one kept compares equal
  // only while nothing changed.
  virtual std::shared_ptr<const TrackerBlocklist> trackers() = 0;
  // What updateTrackerList(hosts) would put in force in place of `inForce`.
  virtual TrackerBlocklist withTrackerList(const TrackerBlocklist& inForce, const std::vector<std::string>& hosts) = 0;
  // Installs the index behind `fd` (not closed here) when its SHA-256 matches; the number of
  // hashes in force, or -1. May take long; calls from several threads never overlap.
  virtual std::int64_t installBlocklistIndex(int fd, std::string_view sha256) = 0;
};

using RulesProvidingPtr = std::shared_ptr<RulesProviding>;

}  // namespace corvane
