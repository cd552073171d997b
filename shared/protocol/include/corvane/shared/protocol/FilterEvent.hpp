#pragma once
// An event of AppXPCProtocol as its typed record: what the filter hands its clients. Producers
// pass the record on; the service encodes it to its frame once, at its edge, with the wire's own
// forms (dates as seconds since 2001), so every client receives the same bytes.

#include <variant>
#include <vector>

#include "corvane/platform/Json.hpp"
#include "corvane/shared/dns/DNSActivity.hpp"
#include "corvane/shared/protocol/FilterProtocol.hpp"
#include "corvane/shared/records/FlowEvent.hpp"
#include "corvane/shared/records/PromptRecords.hpp"
#include "corvane/shared/rules/Rule.hpp"
#include "corvane/shared/traffic/TrafficSnapshot.hpp"

namespace corvane {

struct FilterEvent {
  // The rules as they now are, after any change.
  struct RulesChanged {
    std::vector<Rule> rules;
  };

  // One alternative per event, in AppEvent's order.
  using Record = std::variant<FlowEvent, PromptRequest, RulesChanged, TrafficSnapshot, DNSActivity>;

  Record record;

  AppEvent event() const { return static_cast<AppEvent>(record.index()); }
};

// The event's frame, {"event": "<selector>", "args": [<record>]}. Fails for a record JSON cannot
// hold; a rule list that cannot be written goes as [] (no rules), as the rules reply does.
json::Result<json::Value> encodeFilterEvent(const FilterEvent& event);

}  // namespace corvane
