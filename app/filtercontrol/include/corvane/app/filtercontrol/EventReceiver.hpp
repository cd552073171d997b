#pragma once
// Where the filter's events go in the application: the flows, prompts, rule changes, traffic
// snapshots and DNS answers, each to the part that owns that kind of data. The filter's client
// decodes them and drops those of a replaced connection; these run on the main thread, in the
// order the filter sent them.

#include <vector>

#include "corvane/shared/dns/DNSActivity.hpp"
#include "corvane/shared/records/FlowEvent.hpp"
#include "corvane/shared/records/PromptRecords.hpp"
#include "corvane/shared/rules/Rule.hpp"
#include "corvane/shared/traffic/TrafficSnapshot.hpp"

namespace corvane {

class XPCClient;

class EventReceiver {
 public:
  static void flowEvent(XPCClient& client, const FlowEvent& flow);
  static void promptRequest(XPCClient& client, const PromptRequest& request);
  static void rulesChanged(XPCClient& client, std::vector<Rule> rules);
  static void trafficSnapshot(XPCClient& client, const TrafficSnapshot& snapshot);
  static void dnsActivity(XPCClient& client, const DNSActivity& activity);
};

}  // namespace corvane
