#include "corvane/filter/GateRulesProvider.hpp"

#include <utility>

namespace corvane {

GateRulesProvider::GateRulesProvider(FlowGate& gate) : gate_(gate) {}

std::vector<Rule> GateRulesProvider::rules() { return gate_.store().rules(); }
std::vector<Rule> GateRulesProvider::organizationRules() { return gate_.organizationRules(); }
bool GateRulesProvider::replaceRules(std::vector<Rule> rules) { return gate_.replaceRules(std::move(rules)); }
bool GateRulesProvider::updateSettings(FilterSettings settings) { return gate_.updateSettings(std::move(settings)); }
bool GateRulesProvider::updateTrackerList(const std::vector<std::string>& hosts) {
  return gate_.updateTrackerList(hosts);
}
bool GateRulesProvider::updateInboundBlocks(std::vector<InboundBlockList::Entry> entries) {
  return gate_.updateInboundBlocks(std::move(entries));
}
bool GateRulesProvider::updateOrganizationRules(std::vector<Rule> rules) {
  return gate_.updateOrganizationRules(std::move(rules));
}
bool GateRulesProvider::addSessionRule(Rule rule) { return gate_.addSessionRule(std::move(rule)); }
FilterSettings GateRulesProvider::settings() { return gate_.settings(); }
InboundBlockList GateRulesProvider::inboundBlocks() { return gate_.inboundBlocks(); }
std::shared_ptr<const TrackerBlocklist> GateRulesProvider::trackers() { return gate_.trackers(); }
TrackerBlocklist GateRulesProvider::withTrackerList(const TrackerBlocklist& inForce,
                                                    const std::vector<std::string>& hosts) {
  return FlowGate::withTrackerList(inForce, hosts);
}
std::int64_t GateRulesProvider::installBlocklistIndex(int fd, std::string_view sha256) {
  return gate_.installBlocklistIndex(fd, sha256);
}

}  // namespace corvane
