#pragma once
// A request or response held at a breakpoint, as the application is shown it and as it answers:
// the held item with its editable copies, the user's decision, and the rule centre's state. All
// travel as JSON between the filter and the application.

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "corvane/platform/Date.hpp"
#include "corvane/platform/Json.hpp"
#include "corvane/platform/Uuid.hpp"
#include "corvane/shared/inspector/InspectorRulePlan.hpp"
#include "corvane/shared/inspector/RuleRequest.hpp"
#include "corvane/shared/records/AppIdentity.hpp"
#include "corvane/shared/records/HTTPHeader.hpp"

namespace corvane {

// Bodies up to this size are shown and edited whole; a longer one is shown by its beginning only
// and cannot be edited, which keeps a state reply small.
inline constexpr std::int64_t editableBodyLimit = 2'097'152;
inline constexpr std::int64_t bodyPreviewLength = 65'536;

struct EditableRequest {
  std::string method;
  // The absolute URL: scheme, "://", authority and target.
  std::string url;
  std::vector<HTTPHeader> headers;
  // The whole body, or its first bodyPreviewLength bytes when it is not editable.
  std::vector<std::uint8_t> body;
  // The whole body's length.
  std::int64_t bodySize = 0;
  bool bodyEditable = true;

  // The editable copy of a held request going to `url`.
  static EditableRequest of(const RuleRequest& request, const RequestURL& url);

  bool operator==(const EditableRequest&) const = default;
};

struct EditableResponse {
  std::int64_t status = 200;
  std::vector<HTTPHeader> headers;
  std::vector<std::uint8_t> body;
  std::int64_t bodySize = 0;
  bool bodyEditable = true;

  // The editable copy of a held response; its version and reason phrase stay with the held one.
  static EditableResponse of(const RuleResponse& response);

  bool operator==(const EditableResponse&) const = default;
};

struct InspectorPausedItem {
  enum class Phase : std::uint8_t { request, response };

  // How long an item waits for a decision before it goes on unchanged.
  static constexpr std::chrono::seconds holdTime{60};

  Uuid id;
  // The breakpoint rule that held the exchange.
  Uuid ruleID;
  std::string ruleTitle;
  Phase phase = Phase::request;
  AppIdentity app;
  Date pausedAt;
  // pausedAt + holdTime.
  Date deadline;
  // In the response phase: the request as it was sent.
  EditableRequest request;
  // Only in the response phase.
  std::optional<EditableResponse> response;

  // A new item with a random id, held now by `pause`.
  static InspectorPausedItem held(const InspectorRulePlan::Pause& pause, Phase phase, AppIdentity app, Date now,
                                  EditableRequest request, std::optional<EditableResponse> response = std::nullopt);

  bool operator==(const InspectorPausedItem&) const = default;
};

std::string_view text(InspectorPausedItem::Phase phase);
// Exact words only.
std::optional<InspectorPausedItem::Phase> parsePausedItemPhase(std::string_view text);

struct InspectorPauseDecision {
  enum class Action : std::uint8_t { continueUnchanged, execute, mock, drop, delay };

  Action action = Action::continueUnchanged;
  // Request phase, execute and delay: the edited request.
  std::optional<EditableRequest> request;
  // Request phase, mock: the answer; response phase: the edited response.
  std::optional<EditableResponse> response;
  // For delay; limited to 0 to 60 where it is applied.
  double delaySeconds = 0;
  // Request phase: hold the response of the exchange too.
  bool pauseResponse = false;

  // What the filter decides itself when nobody does: go on as held.
  static InspectorPauseDecision unchanged() { return {}; }

  bool operator==(const InspectorPauseDecision&) const = default;
};

std::string_view text(InspectorPauseDecision::Action action);
// Exact words only: "Drop" is no action.
std::optional<InspectorPauseDecision::Action> parsePauseAction(std::string_view text);

struct InspectorRuleState {
  // Earliest pausedAt first.
  std::vector<InspectorPausedItem> paused;
  // Upper-case rule id text to the number of planned exchanges the rule matched.
  std::map<std::string, std::int64_t> hits;

  bool operator==(const InspectorRuleState&) const = default;
};

}  // namespace corvane

// "body" as Base64; every key required.
template <>
struct corvane::json::Codec<corvane::EditableRequest> {
  static Value write(const EditableRequest& request, DateForm form);
  static EditableRequest read(const Reader& reader, DateForm form);
};

template <>
struct corvane::json::Codec<corvane::EditableResponse> {
  static Value write(const EditableResponse& response, DateForm form);
  static EditableResponse read(const Reader& reader, DateForm form);
};

// "response" left out when absent.
template <>
struct corvane::json::Codec<corvane::InspectorPausedItem> {
  static Value write(const InspectorPausedItem& item, DateForm form);
  static InspectorPausedItem read(const Reader& reader, DateForm form);
};

// "delaySeconds" and "pauseResponse" required; "request" and "response" optional.
template <>
struct corvane::json::Codec<corvane::InspectorPauseDecision> {
  static Value write(const InspectorPauseDecision& decision, DateForm form);
  static InspectorPauseDecision read(const Reader& reader, DateForm form);
};

template <>
struct corvane::json::Codec<corvane::InspectorRuleState> {
  static Value write(const InspectorRuleState& state, DateForm form);
  static InspectorRuleState read(const Reader& reader, DateForm form);
};
