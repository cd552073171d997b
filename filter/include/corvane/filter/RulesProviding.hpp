#pragma once
// What the filter's XPC service reaches of the filter's state: rules, settings, the tracker and
// inbound-block lists, the blocklist index and the open prompts. The one implementation in the
// filter is GateRulesProvider; tests may give their own.

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "corvane/shared/protocol/FilterSettings.hpp"
#include "corvane/shared/records/PromptRecords.hpp"
#include "corvane/shared/rules/Rule.hpp"
#include "corvane/platform/Json.hpp"
#include "corvane/platform/Uuid.hpp"

namespace corvane {

// The prompt exchange's side of the service: open prompts re-sent to a registering app, answers
// applied, and every waiting flow dropped when nobody can answer any more.
class PromptOperations {
 public:
  virtual ~PromptOperations() = default;
  // The JSON of every open prompt request.
  virtual std::vector<json::Value> pendingPromptPayloads() = 0;
  // Applies an answer the service has accepted; an id no longer open is ignored there.
  virtual void resolvePrompt(const Uuid& id, const PromptDecision& decision) = 0;
  virtual void blockAllPrompts() = 0;
};

using PromptOperationsPtr = std::shared_ptr<PromptOperations>;

class RulesProviding : public PromptOperations {
 public:
  // The user's stored rules as a JSON array.
  virtual json::Value rulesData() = 0;
  // The organization's rules in force.
  virtual std::vector<Rule> organizationRules() = 0;
  // Each replaces its part whole with the decoded JSON; false when nothing changed. The managed
  // preferences the filter reads itself hold below the service: a settings or organisation-rules
  // update they refuse is false too (ManagedPolicy).
  virtual bool replaceRules(const json::Value& data) = 0;
  virtual bool updateSettings(const json::Value& data) = 0;
  virtual bool updateTrackerList(const json::Value& data) = 0;
  virtual bool updateInboundBlocks(const json::Value& data) = 0;
  virtual bool updateOrganizationRules(const json::Value& data) = 0;
  // A JSON Rule kept until the filter restarts, never stored; false when it does not decode.
  virtual bool addSessionRule(const json::Value& data) = 0;
  // A copy of the settings in force.
  virtual FilterSettings settings() = 0;
  // Installs the index behind `fd` (not closed here) when its SHA-256 matches; the number of
  // hashes in force, or -1. May take long; calls from several threads never overlap.
  virtual std::int64_t installBlocklistIndex(int fd, std::string_view sha256) = 0;
};

using RulesProvidingPtr = std::shared_ptr<RulesProviding>;

}  // namespace corvane
