#pragma once
// A request of FilterXPCProtocol as its typed record: what the filter's service decodes once from
// the frame's arguments, through the request's schema, before anything of the filter sees it.
// Each record is named after its request and holds its arguments in order, decoded with the
// wire's own forms (dates as seconds since 2001, a file handle as its index on the frame).

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "corvane/platform/Json.hpp"
#include "corvane/platform/Uuid.hpp"
#include "corvane/shared/inspector/InspectorPausedItem.hpp"
#include "corvane/shared/protocol/FilterProtocol.hpp"
#include "corvane/shared/protocol/FilterSettings.hpp"
#include "corvane/shared/records/InboundBlockList.hpp"
#include "corvane/shared/records/PromptRecords.hpp"
#include "corvane/shared/rules/Rule.hpp"

namespace corvane {

struct FilterCall {
  struct Register {};
  struct FetchRules {};
  struct UpdateRules {
    std::vector<Rule> rules;
  };
  struct FetchSettings {};
  struct UpdateSettings {
    FilterSettings settings;
  };
  struct RespondToPrompt {
    Uuid prompt;
    PromptDecision decision;
  };
  struct UpdateTrackerList {
    std::vector<std::string> hosts;
  };
  struct UpdateInboundBlocks {
    std::vector<InboundBlockList::Entry> entries;
  };
  struct UpdateBlocklistIndex {
    // Which of the frame's descriptors holds the index.
    std::int64_t fileIndex = 0;
    std::string sha256;
  };
  struct FetchFilterVersion {};
  struct AppCheckIn {};
  struct AppGoodbye {};
  struct InspectorCA {
    std::string action;
  };
  struct FetchInspectorSessions {
    std::int64_t cursor = 0;
    std::int64_t limit = 0;
    bool bodies = false;
  };
  struct FetchInspectorRuleState {};
  struct ResolveInspectorPause {
    Uuid pause;
    InspectorPauseDecision decision;
  };
  struct UpdateOrganizationRules {
    std::vector<Rule> rules;
  };
  struct AddSessionRule {
    Rule rule;
  };

  // One alternative per request, in FilterRequest's order.
  using Arguments = std::variant<Register, FetchRules, UpdateRules, FetchSettings, UpdateSettings, RespondToPrompt,
                                 UpdateTrackerList, UpdateInboundBlocks, UpdateBlocklistIndex, FetchFilterVersion,
                                 AppCheckIn, AppGoodbye, InspectorCA, FetchInspectorSessions, FetchInspectorRuleState,
                                 ResolveInspectorPause, UpdateOrganizationRules, AddSessionRule>;

  FilterRequest request = FilterRequest::registerWithReply;
  Arguments arguments;

  template <class T>
  const T* as() const {
    return std::get_if<T>(&arguments);
  }
};

// The typed record of a request whose frame passed checkFilterCall; an error sentence when an
// argument does not decode as its record (rules that are not rules, a prompt id that is no UUID).
// Never throws.
json::Result<FilterCall> decodeFilterCall(const FilterRequestSchema& request, const std::vector<json::Value>& args);

}  // namespace corvane
