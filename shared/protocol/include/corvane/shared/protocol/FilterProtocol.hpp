#pragma once
// The one description of the link between the filter and its clients (the application and
// corvanectl): the service names, every request of FilterXPCProtocol and every event of
// AppXPCProtocol with their argument and reply kinds, the neutral replies that stand for a
// refusal or a failure, who may call what, and the code-signing requirements each end puts on
// the other. The filter, the application and corvanectl all read it from here, so they cannot
// disagree about the wire.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "corvane/platform/Json.hpp"
#include "corvane/shared/protocol/Frame.hpp"
#include "corvane/shared/records/AppIdentity.hpp"
#include "corvane/shared/records/ProgramClasses.hpp"

namespace corvane {

// ---------------------------------------------------------------------------------------------
// Service names

// What the filter listens on when its configuration names no service.
inline constexpr std::string_view filterServiceName = "QJ2HV6TW3Z.quillot.corvane.filter";

// The build number the filter and corvanectl of this tree carry as their build version: the
// client tries the versioned service name first, and the filter listens on it too, so the first
// try reaches it.
inline constexpr std::string_view productBuildVersion = "1";

// The service the filter listens on: the configured name when there is one, else the default.
std::string filterServiceNameOrDefault(std::optional<std::string_view> configured);

// Every piece between dots non-empty and made of ASCII digits only ("412", "1.2.3").
bool isDottedDigits(std::string_view text);

// The names a client tries, in order: the versioned name first when the client's build version
// is dotted digits, then the plain one.
std::vector<std::string> filterServiceNameCandidates(std::optional<std::string_view> buildVersion);

// ---------------------------------------------------------------------------------------------
// Code-signing requirements

// A requirement as the platform's requirement language writes it, and what it asks of a
// program's identity: one of the signing identifiers, with the team.
struct CodeRequirement {
  std::string_view text;
  std::string_view teamIdentifier;
  std::span<const std::string_view> identifiers;

  // Whether a program with this identity satisfies the requirement. An absent signing or team
  // identifier satisfies nothing.
  bool isSatisfiedBy(const AppIdentity& program) const;
};

inline constexpr std::string_view applicationSigningIdentifier = "quillot.corvane";
inline constexpr std::string_view cliSigningIdentifier = "corvanectl";
inline constexpr std::string_view filterSigningIdentifier = "quillot.corvane.filter";

inline constexpr std::array<std::string_view, 2> clientSigningIdentifiers{applicationSigningIdentifier,
                                                                          cliSigningIdentifier};
inline constexpr std::array<std::string_view, 1> applicationSigningIdentifiers{applicationSigningIdentifier};
inline constexpr std::array<std::string_view, 1> filterSigningIdentifiers{filterSigningIdentifier};

// Set by the filter on every accepted connection: a peer that fails it exchanges no message.
inline constexpr CodeRequirement clientRequirement{
    R"(anchor apple generic and certificate leaf[subject.OU] = "QJ2HV6TW3Z" and (identifier "quillot.corvane" or identifier "corvanectl"))",
    productTeamIdentifier, clientSigningIdentifiers};

// Tested by the filter on each accepted peer to give its role.
inline constexpr CodeRequirement applicationRequirement{
    R"(anchor apple generic and certificate leaf[subject.OU] = "QJ2HV6TW3Z" and identifier "quillot.corvane")",
    productTeamIdentifier, applicationSigningIdentifiers};

// Set by the application and corvanectl on their connection to the filter.
inline constexpr CodeRequirement filterRequirement{
    R"(anchor apple generic and identifier "quillot.corvane.filter" and certificate leaf[subject.OU] = "QJ2HV6TW3Z")",
    productTeamIdentifier, filterSigningIdentifiers};

// ---------------------------------------------------------------------------------------------
// Roles

enum class XPCClientRole : std::uint8_t { app, cli };

// "app" or "corvanectl", as log lines name a role.
std::string_view logName(XPCClientRole role);

// The role of an accepted peer: app when it satisfies the application requirement, cli for any
// other peer that satisfies the client requirement, nothing for a peer that must be refused.
std::optional<XPCClientRole> clientRole(const AppIdentity& peer);

// A peer's user must be root or the machine's owner (the filter's "ownerUID").
bool isAllowedPeerUID(std::uint32_t peerUID, std::uint32_t ownerUID);

// ---------------------------------------------------------------------------------------------
// Requests of FilterXPCProtocol and events of AppXPCProtocol

// What one argument or reply is on the wire.
enum class WireKind : std::uint8_t {
  data,  // a JSON record or array; null for empty data
  string,
  boolean,
  integer,     // 64-bit signed
  fileHandle,  // {"fd": n}: the descriptor rides on the same frame
};

// The record a data argument, reply or event carries. The link only names them: each side
// decodes the ones it reads with the record's own codec.
enum class Payload : std::uint8_t {
  none,
  ruleList,                // JSON array of Rule
  filterSettings,          // FilterSettings
  promptDecision,          // PromptDecision
  trackerHosts,            // JSON array of host-name strings
  inboundBlocks,           // JSON array of InboundBlockList.Entry
  crashWatchStatus,        // CrashWatchStatus
  caStatus,                // CAStatus
  inspectorSessionBatch,   // InspectorSessionBatch
  inspectorRuleState,      // InspectorRuleState
  inspectorPauseDecision,  // InspectorPauseDecision
  flowEvent,               // FlowEvent
  promptRequest,           // PromptRequest
  trafficSnapshot,         // TrafficSnapshot
  dnsActivity,             // DNSActivity
  rule,                    // Rule
};

// The record's name ("FilterSettings", "[Rule]"), for messages.
std::string_view text(Payload payload);
// Whether the payload is a JSON array (true) or a JSON object (false); none is neither.
bool isArrayPayload(Payload payload);

// The value a refused or failed request answers.
enum class NeutralReply : std::uint8_t {
  none,         // one-way: no reply at all
  falseValue,   // false
  emptyData,    // null
  emptyArray,   // [] (the rules request: "no rules", never empty data)
  minusOne,     // -1
  emptyString,  // ""
};

// Who may make a request. The filter decides with callPermission below.
enum class CallerRule : std::uint8_t {
  anyRole,              // app and cli
  appOnly,              // cli is refused whatever its settings
  inspectorPermission,  // cli only while inspectorFromCLI is on
  settingsUpdate,   // app: the whole settings; cli only while inspectorFromCLI is on, and then only its inspector field
                    // counts
  promptAnswer,     // cli only while answerPromptsFromCLI is on, and not for its own ancestors or descendants
  inspectorAction,  // the action "status" (exactly): any role; any other action: inspectorPermission
};

// The requests in the order of their declaration.
enum class FilterRequest : std::uint8_t {
  registerWithReply,
  fetchRulesWithReply,
  updateRulesWithReply,
  fetchSettingsWithReply,
  updateSettingsWithReply,
  respondToPromptDecision,
  updateTrackerListWithReply,
  updateInboundBlocksWithReply,
  updateBlocklistIndexSha256WithReply,
  fetchFilterVersionWithReply,
  appCheckInWithReply,
  appGoodbyeWithReply,
  inspectorCAWithReply,
  fetchInspectorSessionsAfterLimitBodiesWithReply,
  fetchInspectorRuleStateWithReply,
  resolveInspectorPauseDecisionWithReply,
  updateOrganizationRulesWithReply,
  // A rule the filter keeps until it restarts, as an until-restart prompt answer makes; never stored.
  addSessionRuleWithReply,
};

struct ArgumentSchema {
  WireKind kind;
  Payload payload;  // what a data argument holds; none for the others
};

struct FilterRequestSchema {
  FilterRequest request;
  std::string_view selector;  // "updateRules:withReply:"
  std::span<const ArgumentSchema> arguments;
  std::optional<WireKind> reply;  // nothing for a one-way message
  Payload replyPayload;
  NeutralReply neutral;
  CallerRule callers;
  // How the filter names the request in refusal log lines; empty for requests it never refuses.
  std::string_view logName;

  bool expectsReply() const { return reply.has_value(); }
};

enum class AppEvent : std::uint8_t { flowEvent, promptRequest, rulesChanged, trafficSnapshot, dnsActivity };

// Each event carries one data argument and has no reply.
struct AppEventSchema {
  AppEvent event;
  std::string_view selector;  // "flowEvent:"
  Payload payload;
};

// Every request, in declaration order; filterRequests()[i].request == FilterRequest(i).
std::span<const FilterRequestSchema> filterRequests();
const FilterRequestSchema& schema(FilterRequest request);
const FilterRequestSchema* findFilterRequest(std::string_view selector);

// Every event, in declaration order.
std::span<const AppEventSchema> appEvents();
const AppEventSchema& schema(AppEvent event);
const AppEventSchema* findAppEvent(std::string_view selector);

// The wire value of a neutral reply; nothing for a one-way message.
std::optional<json::Value> neutralReplyValue(const FilterRequestSchema& request);

// Whether a value has the wire kind. A data value is an object or an array, or null (empty
// data) where `allowEmpty`; a file handle is {"fd": n} with n >= 0 and no other key.
bool hasWireKind(const json::Value& value, WireKind kind, Payload payload, bool allowEmpty);

// A request or one-way frame checked against the schema: a known selector, sent as a request
// exactly when it expects a reply, with arguments of the right number and kinds. A data
// argument must be of its payload's shape (array or object); whether it decodes as the record
// is the receiving handler's question.
json::Result<const FilterRequestSchema*> checkFilterCall(const Frame& frame);

// A reply value checked against its request: the reply's kind, and for data the payload's
// shape or empty data.
json::Result<void> checkReply(const FilterRequestSchema& request, const json::Value& reply);

// An event frame checked against the schema: a known selector with exactly one data argument
// of the payload's shape.
json::Result<const AppEventSchema*> checkAppEvent(const Frame& frame);

// ---------------------------------------------------------------------------------------------
// Permissions

// The two filter settings that widen what corvanectl may do, read from the filter's current
// settings (never from an incoming request).
struct CLIPermissions {
  bool inspectorFromCLI = false;
  bool answerPromptsFromCLI = false;
};

enum class CallPermission : std::uint8_t {
  granted,
  grantedInspectorOnly,  // a cli settings update: only its inspector field is applied
  grantedIfUnrelated,  // a cli prompt answer: still refused for a prompt of its own ancestors or descendants, or one it
                       // was never sent
  refusedNotApp,       // logged as "<log name> refused: client pid N is not recognised as the Corvane app"
  refusedInspector,    // logged as "<log name> refused: corvanectl pid N may not change the Inspector ..."
  refusedPromptAnswer,  // logged as "prompt answer from corvanectl refused ..."
};

bool isGranted(CallPermission permission);

// Whether a client of the role may make the request. `inspectorAction` is the action word of
// inspectorCA:withReply: and is ignored for other requests.
CallPermission callPermission(FilterRequest request, XPCClientRole role, CLIPermissions permissions,
                              std::string_view inspectorAction = {});

}  // namespace corvane
