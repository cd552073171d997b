#include "corvane/shared/protocol/FilterProtocol.hpp"

#include <algorithm>

namespace corvane {
namespace {

using K = WireKind;
using P = Payload;

constexpr ArgumentSchema rulesArgument[] = {{K::data, P::ruleList}};
constexpr ArgumentSchema ruleArgument[] = {{K::data, P::rule}};
constexpr ArgumentSchema settingsArgument[] = {{K::data, P::filterSettings}};
constexpr ArgumentSchema promptAnswerArguments[] = {{K::string, P::none}, {K::data, P::promptDecision}};
constexpr ArgumentSchema trackerArgument[] = {{K::data, P::trackerHosts}};
constexpr ArgumentSchema inboundArgument[] = {{K::data, P::inboundBlocks}};
constexpr ArgumentSchema blocklistArguments[] = {{K::fileHandle, P::none}, {K::string, P::none}};
constexpr ArgumentSchema actionArgument[] = {{K::string, P::none}};
constexpr ArgumentSchema sessionsArguments[] = {{K::integer, P::none}, {K::integer, P::none}, {K::boolean, P::none}};
constexpr ArgumentSchema pauseArguments[] = {{K::string, P::none}, {K::data, P::inspectorPauseDecision}};

constexpr std::span<const ArgumentSchema> none{};

using R = FilterRequest;
using N = NeutralReply;
using C = CallerRule;

constexpr FilterRequestSchema requestTable[] = {
    {R::registerWithReply, "registerWithReply:", none, K::boolean, P::none, N::falseValue, C::anyRole, ""},
    {R::fetchRulesWithReply, "fetchRulesWithReply:", none, K::data, P::ruleList, N::emptyArray, C::anyRole, ""},
    {R::updateRulesWithReply, "updateRules:withReply:", rulesArgument, K::boolean, P::none, N::falseValue, C::appOnly,
     "updateRules(_:withReply:)"},
    {R::fetchSettingsWithReply, "fetchSettingsWithReply:", none, K::data, P::filterSettings, N::emptyData, C::anyRole,
     ""},
    {R::updateSettingsWithReply, "updateSettings:withReply:", settingsArgument, K::boolean, P::none, N::falseValue,
     C::settingsUpdate, "updateSettings(_:withReply:)"},
    {R::respondToPromptDecision, "respondToPrompt:decision:", promptAnswerArguments, std::nullopt, P::none, N::none,
     C::promptAnswer, ""},
    {R::updateTrackerListWithReply, "updateTrackerList:withReply:", trackerArgument, K::boolean, P::none, N::falseValue,
     C::appOnly, "updateTrackerList(_:withReply:)"},
    {R::updateInboundBlocksWithReply, "updateInboundBlocks:withReply:", inboundArgument, K::boolean, P::none,
     N::falseValue, C::appOnly, "updateInboundBlocks(_:withReply:)"},
    {R::updateBlocklistIndexSha256WithReply, "updateBlocklistIndex:sha256:withReply:", blocklistArguments, K::integer,
     P::none, N::minusOne, C::appOnly, "updateBlocklistIndex(_:sha256:withReply:)"},
    {R::fetchFilterVersionWithReply, "fetchFilterVersionWithReply:", none, K::string, P::none, N::emptyString,
     C::anyRole, ""},
    {R::appCheckInWithReply, "appCheckInWithReply:", none, K::data, P::crashWatchStatus, N::emptyData, C::appOnly,
     "appCheckIn(withReply:)"},
    {R::appGoodbyeWithReply, "appGoodbyeWithReply:", none, K::boolean, P::none, N::falseValue, C::appOnly,
     "appGoodbye(withReply:)"},
    {R::inspectorCAWithReply, "inspectorCA:withReply:", actionArgument, K::data, P::caStatus, N::emptyData,
     C::inspectorAction, "inspectorCA(_:withReply:)"},
    {R::fetchInspectorSessionsAfterLimitBodiesWithReply,
     "fetchInspectorSessionsAfter:limit:bodies:withReply:", sessionsArguments, K::data, P::inspectorSessionBatch,
     N::emptyData, C::inspectorPermission, "fetchInspectorSessions(after:limit:bodies:withReply:)"},
    {R::fetchInspectorRuleStateWithReply, "fetchInspectorRuleStateWithReply:", none, K::data, P::inspectorRuleState,
     N::emptyData, C::inspectorPermission, "fetchInspectorRuleState(withReply:)"},
    {R::resolveInspectorPauseDecisionWithReply, "resolveInspectorPause:decision:withReply:", pauseArguments, K::boolean,
     P::none, N::falseValue, C::inspectorPermission, "resolveInspectorPause(_:decision:withReply:)"},
    {R::updateOrganizationRulesWithReply, "updateOrganizationRules:withReply:", rulesArgument, K::boolean, P::none,
     N::falseValue, C::appOnly, "updateOrganizationRules(_:withReply:)"},
    {R::addSessionRuleWithReply, "addSessionRule:withReply:", ruleArgument, K::boolean, P::none, N::falseValue,
     C::appOnly, "addSessionRule(_:withReply:)"},
};

constexpr AppEventSchema eventTable[] = {
    {AppEvent::flowEvent, "flowEvent:", P::flowEvent},
    {AppEvent::promptRequest, "promptRequest:", P::promptRequest},
    {AppEvent::rulesChanged, "rulesChanged:", P::ruleList},
    {AppEvent::trafficSnapshot, "trafficSnapshot:", P::trafficSnapshot},
    {AppEvent::dnsActivity, "dnsActivity:", P::dnsActivity},
};

std::string_view kindText(WireKind kind) {
  switch (kind) {
    case K::data: return "data";
    case K::string: return "a string";
    case K::boolean: return "a boolean";
    case K::integer: return "an integer";
    case K::fileHandle: return "a file handle";
  }
  return "data";
}

std::string describeArgument(const ArgumentSchema& argument) {
  if (argument.kind == K::data && argument.payload != P::none) return std::string(text(argument.payload));
  return std::string(kindText(argument.kind));
}

json::Result<void> checkArguments(std::string_view selector, std::span<const ArgumentSchema> expected,
                                  const std::vector<json::Value>& args) {
  if (args.size() != expected.size()) {
    return std::unexpected(json::Error{
        "The request \"" + std::string(selector) + "\" takes " + std::to_string(expected.size()) +
        (expected.size() == 1 ? " argument, not " : " arguments, not ") + std::to_string(args.size()) + "."});
  }
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (!hasWireKind(args[i], expected[i].kind, expected[i].payload, false)) {
      return std::unexpected(json::Error{"Argument " + std::to_string(i + 1) + " of \"" + std::string(selector) +
                                         "\" is not " + describeArgument(expected[i]) + "."});
    }
  }
  return {};
}

}  // namespace

std::string filterServiceNameOrDefault(std::optional<std::string_view> configured) {
  return std::string(configured ? *configured : filterServiceName);
}

bool isDottedDigits(std::string_view text) {
  std::size_t start = 0;
  while (true) {
    const std::size_t dot = text.find('.', start);
    const std::string_view piece =
        text.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    if (piece.empty()) return false;
    for (char c : piece) {
      if (c < '0' || c > '9') return false;
    }
    if (dot == std::string_view::npos) return true;
    start = dot + 1;
  }
}

std::vector<std::string> filterServiceNameCandidates(std::optional<std::string_view> buildVersion) {
  std::vector<std::string> names;
  if (buildVersion && isDottedDigits(*buildVersion)) {
    names.push_back(std::string(filterServiceName) + "." + std::string(*buildVersion));
  }
  names.emplace_back(filterServiceName);
  return names;
}

bool CodeRequirement::isSatisfiedBy(const AppIdentity& program) const {
  if (!program.signingIdentifier || !program.teamIdentifier) return false;
  if (*program.teamIdentifier != teamIdentifier) return false;
  return std::ranges::find(identifiers, std::string_view(*program.signingIdentifier)) != identifiers.end();
}

std::string_view logName(XPCClientRole role) { return role == XPCClientRole::app ? "app" : "corvanectl"; }

std::optional<XPCClientRole> clientRole(const AppIdentity& peer) {
  if (!clientRequirement.isSatisfiedBy(peer)) return std::nullopt;
  return applicationRequirement.isSatisfiedBy(peer) ? XPCClientRole::app : XPCClientRole::cli;
}

bool isAllowedPeerUID(std::uint32_t peerUID, std::uint32_t ownerUID) { return peerUID == 0 || peerUID == ownerUID; }

std::string_view text(Payload payload) {
  switch (payload) {
    case P::none: return "nothing";
    case P::ruleList: return "[Rule]";
    case P::filterSettings: return "FilterSettings";
    case P::promptDecision: return "PromptDecision";
    case P::trackerHosts: return "[String]";
    case P::inboundBlocks: return "[InboundBlockList.Entry]";
    case P::crashWatchStatus: return "CrashWatchStatus";
    case P::caStatus: return "CAStatus";
    case P::inspectorSessionBatch: return "InspectorSessionBatch";
    case P::inspectorRuleState: return "InspectorRuleState";
    case P::inspectorPauseDecision: return "InspectorPauseDecision";
    case P::flowEvent: return "FlowEvent";
    case P::promptRequest: return "PromptRequest";
    case P::trafficSnapshot: return "TrafficSnapshot";
    case P::dnsActivity: return "DNSActivity";
    case P::rule: return "Rule";
  }
  return "nothing";
}

bool isArrayPayload(Payload payload) {
  return payload == P::ruleList || payload == P::trackerHosts || payload == P::inboundBlocks;
}

std::span<const FilterRequestSchema> filterRequests() { return requestTable; }

const FilterRequestSchema& schema(FilterRequest request) { return requestTable[static_cast<std::size_t>(request)]; }

const FilterRequestSchema* findFilterRequest(std::string_view selector) {
  for (const FilterRequestSchema& s : requestTable) {
    if (s.selector == selector) return &s;
  }
  return nullptr;
}

std::span<const AppEventSchema> appEvents() { return eventTable; }

const AppEventSchema& schema(AppEvent event) { return eventTable[static_cast<std::size_t>(event)]; }

const AppEventSchema* findAppEvent(std::string_view selector) {
  for (const AppEventSchema& s : eventTable) {
    if (s.selector == selector) return &s;
  }
  return nullptr;
}

std::optional<json::Value> neutralReplyValue(const FilterRequestSchema& request) {
  switch (request.neutral) {
    case N::none: return std::nullopt;
    case N::falseValue: return json::Value(false);
    case N::emptyData: return json::Value(nullptr);
    case N::emptyArray: return json::Value::array();
    case N::minusOne: return json::Value(-1);
    case N::emptyString: return json::Value("");
  }
  return std::nullopt;
}

bool hasWireKind(const json::Value& value, WireKind kind, Payload payload, bool allowEmpty) {
  switch (kind) {
    case K::data:
      if (value.is_null()) return allowEmpty;
      if (payload == P::none) return value.is_structured();
      return isArrayPayload(payload) ? value.is_array() : value.is_object();
    case K::string: return value.is_string();
    case K::boolean: return value.is_boolean();
    case K::integer:
      // A whole number that fits 64 signed bits; 1.0 is not an integer on this link.
      return value.is_number_integer() &&
             (!value.is_number_unsigned() || value.get<std::uint64_t>() <= static_cast<std::uint64_t>(INT64_MAX));
    case K::fileHandle: {
      if (!value.is_object() || value.size() != 1 || !value.contains("fd")) return false;
      const json::Value& fd = value.at("fd");
      return fd.is_number_integer() && (fd.is_number_unsigned() || fd.get<std::int64_t>() >= 0) &&
             fd.get<std::uint64_t>() <= static_cast<std::uint64_t>(INT32_MAX);
    }
  }
  return false;
}

json::Result<const FilterRequestSchema*> checkFilterCall(const Frame& frame) {
  const std::string* method = nullptr;
  const std::vector<json::Value>* args = nullptr;
  bool sentAsRequest = false;
  if (const auto* request = frame.as<Frame::Request>()) {
    method = &request->method;
    args = &request->args;
    sentAsRequest = true;
  } else if (const auto* message = frame.as<Frame::Message>()) {
    method = &message->method;
    args = &message->args;
  } else {
    return std::unexpected(json::Error{"The message is not a request to the filter."});
  }
  const FilterRequestSchema* request = findFilterRequest(*method);
  if (!request) {
    return std::unexpected(json::Error{"The filter does not know the request \"" + *method + "\"."});
  }
  if (request->expectsReply() != sentAsRequest) {
    return std::unexpected(
        json::Error{"The request \"" + *method + "\" " +
                    (request->expectsReply() ? "needs an id for its reply." : "takes no reply and no id.")});
  }
  if (json::Result<void> fits = checkArguments(request->selector, request->arguments, *args); !fits) {
    return std::unexpected(fits.error());
  }
  return request;
}

json::Result<void> checkReply(const FilterRequestSchema& request, const json::Value& reply) {
  if (!request.reply) {
    return std::unexpected(json::Error{"The request \"" + std::string(request.selector) + "\" has no reply."});
  }
  if (!hasWireKind(reply, *request.reply, request.replyPayload, true)) {
    const std::string expected =
        *request.reply == K::data ? std::string(text(request.replyPayload)) : std::string(kindText(*request.reply));
    return std::unexpected(
        json::Error{"The reply to \"" + std::string(request.selector) + "\" is not " + expected + "."});
  }
  return {};
}

json::Result<const AppEventSchema*> checkAppEvent(const Frame& frame) {
  const auto* event = frame.as<Frame::Event>();
  if (!event) return std::unexpected(json::Error{"The message is not an event from the filter."});
  const AppEventSchema* known = findAppEvent(event->event);
  if (!known) return std::unexpected(json::Error{"The filter's event \"" + event->event + "\" is not known."});
  if (event->args.size() != 1 || !hasWireKind(event->args.front(), K::data, known->payload, false)) {
    return std::unexpected(json::Error{"The event \"" + event->event + "\" does not carry one " +
                                       std::string(text(known->payload)) + "."});
  }
  return known;
}

bool isGranted(CallPermission permission) {
  return permission == CallPermission::granted || permission == CallPermission::grantedInspectorOnly ||
         permission == CallPermission::grantedIfUnrelated;
}

CallPermission callPermission(FilterRequest request, XPCClientRole role, CLIPermissions permissions,
                              std::string_view inspectorAction) {
  const CallerRule rule = schema(request).callers;
  if (role == XPCClientRole::app) return CallPermission::granted;
  switch (rule) {
    case C::anyRole: return CallPermission::granted;
    case C::appOnly: return CallPermission::refusedNotApp;
    case C::inspectorAction:
      // An export hands out no more than the status does; the filter has the system authorize it.
      if (inspectorAction == "status" || inspectorAction == "export") return CallPermission::granted;
      [[fallthrough]];
    case C::inspectorPermission:
      return permissions.inspectorFromCLI ? CallPermission::granted : CallPermission::refusedInspector;
    case C::settingsUpdate:
      return permissions.inspectorFromCLI ? CallPermission::grantedInspectorOnly : CallPermission::refusedInspector;
    case C::promptAnswer:
      return permissions.answerPromptsFromCLI ? CallPermission::grantedIfUnrelated
                                              : CallPermission::refusedPromptAnswer;
  }
  return CallPermission::refusedNotApp;
}

}  // namespace corvane
