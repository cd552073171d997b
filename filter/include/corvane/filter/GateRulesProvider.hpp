#pragma once
// The service's provider over the filter's FlowGate.

#include "corvane/filter/FlowGate.hpp"
#include "corvane/filter/RulesProviding.hpp"

namespace corvane {

class GateRulesProvider final : public RulesProviding {
 public:
  // `gate` must outlive the provider.
  explicit GateRulesProvider(FlowGate& gate);

  std::vector<Rule> rules() override;
  std::vector<Rule> organizationRules() override;
  bool replaceRules(std::vector<Rule> rules) override;
  bool updateSettings(FilterSettings settings) override;
  bool updateTrackerList(const std::vector<std::string>& hosts) override;
  bool updateInboundBlocks(std::vector<InboundBlockList::Entry> entries) override;
  bool updateOrganizationRules(std::vector<Rule> rules) override;
  bool addSessionRule(Rule rule) override;
  FilterSettings settings() override;
  InboundBlockList inboundBlocks() override;
  std::shared_ptr<const TrackerBlocklist> trackers() override;
  TrackerBlocklist withTrackerList(const TrackerBlocklist& inForce, const std::vector<std::string>& hosts) override;
  std::int64_t installBlocklistIndex(int fd, std::string_view sha256) override;

 private:
  FlowGate& gate_;
};

}  // namespace corvane
