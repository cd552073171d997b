#include "corvane/shared/guard/GuardRecords.hpp"

#include <algorithm>
#include <array>
#include <utility>

namespace corvane {
namespace {

template <class E, std::size_t N>
std::optional<E> caseOf(const std::array<std::pair<E, std::string_view>, N>& table, std::string_view text) {
  for (const auto& [value, name] : table) {
    if (name == text) return value;
  }
  return std::nullopt;
}

template <class E, std::size_t N>
std::string_view nameOf(const std::array<std::pair<E, std::string_view>, N>& table, E value) {
  for (const auto& [candidate, name] : table) {
    if (candidate == value) return name;
  }
  return {};
}

constexpr std::array<std::pair<GuardMode, std::string_view>, 4> modeNames{{
    {GuardMode::off, "off"},
    {GuardMode::monitor, "monitor"},
    {GuardMode::protect, "protect"},
    {GuardMode::lockdown, "lockdown"},
}};

constexpr std::array<std::pair<GuardRule::Kind, std::string_view>, 4> kindNames{{
    {GuardRule::Kind::cdhash, "cdhash"},
    {GuardRule::Kind::signingID, "signingID"},
    {GuardRule::Kind::teamID, "teamID"},
    {GuardRule::Kind::pathPrefix, "pathPrefix"},
}};

constexpr std::array<std::pair<GuardRule::Action, std::string_view>, 2> actionNames{{
    {GuardRule::Action::allow, "allow"},
    {GuardRule::Action::block, "block"},
}};

using Reason = GuardDecision::Reason;
constexpr std::array<std::pair<Reason, std::string_view>, 10> reasonNames{{
    {Reason::platform, "platform"},
    {Reason::ownTeam, "ownTeam"},
    {Reason::allowRule, "allowRule"},
    {Reason::blockRule, "blockRule"},
    {Reason::monitorOnly, "monitorOnly"},
    {Reason::untrustedFromInternet, "untrustedFromInternet"},
    {Reason::untrustedFromRiskyPath, "untrustedFromRiskyPath"},
    {Reason::trustedSigner, "trustedSigner"},
    {Reason::notAllowlisted, "notAllowlisted"},
    {Reason::allowedByMode, "allowedByMode"},
}};

constexpr std::array<std::pair<GuardClientState, std::string_view>, 5> clientNames{{
    {GuardClientState::starting, "starting"},
    {GuardClientState::running, "running"},
    {GuardClientState::needsFullDiskAccess, "needsFullDiskAccess"},
    {GuardClientState::notEntitled, "notEntitled"},
    {GuardClientState::failed, "failed"},
}};

bool present(const std::optional<std::string>& text) { return text && !text->empty(); }

}  // namespace

std::string_view guardModeRawValue(GuardMode mode) { return nameOf(modeNames, mode); }
std::optional<GuardMode> guardModeFromRawValue(std::string_view text) { return caseOf(modeNames, text); }
std::string_view guardRuleKindRawValue(GuardRule::Kind kind) { return nameOf(kindNames, kind); }
std::string_view guardRuleActionRawValue(GuardRule::Action action) { return nameOf(actionNames, action); }
std::string_view guardReasonRawValue(GuardDecisionReason reason) { return nameOf(reasonNames, reason); }
std::optional<GuardDecisionReason> guardReasonFromRawValue(std::string_view text) { return caseOf(reasonNames, text); }
std::string_view guardClientStateRawValue(GuardClientState state) { return nameOf(clientNames, state); }
std::optional<GuardClientState> guardClientStateFromRawValue(std::string_view text) {
  return caseOf(clientNames, text);
}

std::optional<SigningCategory> signingCategoryFromRawValue(std::int64_t value) {
  for (SigningCategory category : allSigningCategories) {
    if (static_cast<std::int64_t>(category) == value) return category;
  }
  return std::nullopt;
}

bool isUntrusted(SigningCategory category) {
  return category == SigningCategory::invalid || category == SigningCategory::localSigning ||
         category == SigningCategory::none;
}

std::string_view signingCategoryLabel(SigningCategory category) {
  switch (category) {
    case SigningCategory::invalid: return "Invalid signature";
    // This computer's platform maker is its distribution.
    case SigningCategory::platform: return "Debian";
    case SigningCategory::testFlight: return "TestFlight";
    case SigningCategory::development: return "Unlisted package";
    case SigningCategory::appStore: return "Flatpak or Snap";
    case SigningCategory::enterprise: return "Enterprise";
    case SigningCategory::developerID: return "Known maker";
    case SigningCategory::localSigning: return "User-changeable";
    case SigningCategory::rosetta: return "Rosetta";
    case SigningCategory::oopJIT: return "JIT";
    case SigningCategory::none: return "Unsigned";
    case SigningCategory::unknown: return "Unknown";
  }
  return "Unknown";
}

std::string_view guardReasonLabel(GuardDecisionReason reason) {
  switch (reason) {
    case Reason::platform: return "Debian system software";
    case Reason::ownTeam: return "Corvane itself";
    case Reason::allowRule: return "Allowed by your rule";
    case Reason::blockRule: return "Blocked by your rule";
    case Reason::monitorOnly: return "Monitor mode";
    case Reason::untrustedFromInternet: return "Unsigned code downloaded from the internet";
    case Reason::untrustedFromRiskyPath: return "Unsigned code started from a risky location";
    case Reason::trustedSigner: return "Flatpak or Snap program";
    case Reason::notAllowlisted: return "Not on the allowlist";
    case Reason::allowedByMode: return "Allowed in Protect mode";
  }
  return {};
}

GuardRule GuardRule::proposedFor(const ExecInfo& exec, Action action, std::string label, Uuid id, Date created) {
  GuardRule rule;
  rule.id = id;
  if (present(exec.signingID) && present(exec.teamID)) {
    rule.kind = Kind::signingID;
    rule.value = *exec.signingID;
    rule.teamID = exec.teamID;
  } else if (!exec.cdhash.empty() && exec.category != SigningCategory::invalid) {
    rule.kind = Kind::cdhash;
    rule.value = exec.cdhash;
  } else {
    rule.kind = Kind::pathPrefix;
    rule.value = exec.path;
  }
  rule.action = action;
  rule.label = std::move(label);
  rule.enabled = true;
  rule.created = created;
  return rule;
}

bool GuardRule::matches(const ExecInfo& exec) const {
  if (!enabled || value.empty()) return false;
  switch (kind) {
    case Kind::cdhash:
      // Hex digits in either case name the same hash.
      return value.size() == exec.cdhash.size() && std::ranges::equal(value, exec.cdhash, [](char a, char b) {
               auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
               return lower(a) == lower(b);
             });
    case Kind::signingID:
      // A rule with a team names that team's program only; one without names the unteamed one.
      return exec.signingID == value && exec.teamID == teamID;
    case Kind::teamID: return exec.teamID == value;
    case Kind::pathPrefix: {
      if (!exec.path.starts_with(value)) return false;
      // A folder prefix covers what is inside it, never a sibling that merely starts alike.
      return exec.path.size() == value.size() || value.back() == '/' || exec.path[value.size()] == '/';
    }
  }
  return false;
}

std::string GuardRule::displayValue() const {
  if (kind == Kind::signingID && teamID) return value + " (" + *teamID + ")";
  return value;
}

void GuardEventLog::addBatch(const std::vector<GuardEvent>& oldestFirst) {
  events.insert(events.begin(), oldestFirst.rbegin(), oldestFirst.rend());
  cutToCapacity();
}

void GuardEventLog::cutToCapacity() {
  if (events.size() > capacity) events.resize(capacity);
}

}  // namespace corvane

namespace corvane::json {
namespace {

template <class E, class Parse>
E readCase(const Reader& r, std::string_view key, Parse parse) {
  return r.enumeration<E>(key, parse);
}

}  // namespace

Value Codec<ExecInfo>::write(const ExecInfo& exec, DateForm) {
  Value v = Value::object();
  v["path"] = exec.path;
  v["pid"] = exec.pid;
  v["ppid"] = exec.ppid;
  if (exec.parentPath) v["parentPath"] = *exec.parentPath;
  v["uid"] = exec.uid;
  if (exec.teamID) v["teamID"] = *exec.teamID;
  if (exec.signingID) v["signingID"] = *exec.signingID;
  v["cdhash"] = exec.cdhash;
  v["category"] = static_cast<int>(exec.category);
  v["isPlatform"] = exec.isPlatform;
  v["quarantined"] = exec.quarantined;
  v["arguments"] = exec.arguments;
  return v;
}

ExecInfo Codec<ExecInfo>::read(const Reader& r, DateForm) {
  ExecInfo exec;
  exec.path = r.string("path");
  exec.pid = r.integer<std::int32_t>("pid");
  exec.ppid = r.integer<std::int32_t>("ppid");
  exec.parentPath = r.optionalString("parentPath");
  exec.uid = r.integer<std::uint32_t>("uid");
  exec.teamID = r.optionalString("teamID");
  exec.signingID = r.optionalString("signingID");
  exec.cdhash = r.string("cdhash");
  const auto raw = r.integer<std::int64_t>("category");
  const std::optional<SigningCategory> category = signingCategoryFromRawValue(raw);
  if (!category) {
    fail("The value " + std::to_string(raw) + " of \"" + r.describe("category") + "\" is not a signing category.");
  }
  exec.category = *category;
  exec.isPlatform = r.boolean("isPlatform");
  exec.quarantined = r.boolean("quarantined");
  exec.arguments =
      readList(r.array("arguments"), r.describe("arguments"), [](const Value& item, const std::string& name) {
        if (!item.is_string()) Reader::wrongType(name, "a text", item);
        return item.get<std::string>();
      });
  return exec;
}

Value Codec<GuardRule>::write(const GuardRule& rule, DateForm form) {
  Value v = Value::object();
  v["id"] = rule.id.text();
  v["kind"] = guardRuleKindRawValue(rule.kind);
  v["value"] = rule.value;
  if (rule.teamID) v["teamID"] = *rule.teamID;
  v["action"] = guardRuleActionRawValue(rule.action);
  if (rule.label) v["label"] = *rule.label;
  v["enabled"] = rule.enabled;
  v["created"] = date(rule.created, form);
  return v;
}

GuardRule Codec<GuardRule>::read(const Reader& r, DateForm form) {
  GuardRule rule;
  rule.id = r.uuid("id");
  rule.kind = readCase<GuardRule::Kind>(r, "kind", [](std::string_view t) { return caseOf(kindNames, t); });
  rule.value = r.string("value");
  rule.teamID = r.optionalString("teamID");
  rule.action = readCase<GuardRule::Action>(r, "action", [](std::string_view t) { return caseOf(actionNames, t); });
  rule.label = r.optionalString("label");
  rule.enabled = r.boolean("enabled");
  rule.created = r.date("created", form);
  return rule;
}

Value Codec<GuardConfig>::write(const GuardConfig& config, DateForm form) {
  Value v = Value::object();
  v["mode"] = guardModeRawValue(config.mode);
  v["rules"] = writeRecords(config.rules, form);
  return v;
}

GuardConfig Codec<GuardConfig>::read(const Reader& r, DateForm form) {
  GuardConfig config;
  config.mode = r.optionalEnumeration<GuardMode>("mode", guardModeFromRawValue).value_or(GuardMode::monitor);
  if (r.has("rules")) config.rules = readRecords<GuardRule>(r.array("rules"), r.describe("rules"), form);
  return config;
}

Value Codec<GuardEvent>::write(const GuardEvent& event, DateForm form) {
  Value v = Value::object();
  v["id"] = event.id.text();
  v["time"] = date(event.time, form);
  v["exec"] = Codec<ExecInfo>::write(event.exec, form);
  v["allowed"] = event.allowed;
  v["reason"] = guardReasonRawValue(event.reason);
  v["enforced"] = event.enforced;
  return v;
}

GuardEvent Codec<GuardEvent>::read(const Reader& r, DateForm form) {
  GuardEvent event;
  event.id = r.uuid("id");
  event.time = r.date("time", form);
  event.exec = Codec<ExecInfo>::read(r.object("exec"), form);
  event.allowed = r.boolean("allowed");
  event.reason = r.enumeration<GuardDecisionReason>("reason", guardReasonFromRawValue);
  event.enforced = r.boolean("enforced");
  return event;
}

Value Codec<GuardStatus>::write(const GuardStatus& status, DateForm) {
  Value v = Value::object();
  v["client"] = guardClientStateRawValue(status.client);
  if (status.detail) v["detail"] = *status.detail;
  v["mode"] = guardModeRawValue(status.mode);
  v["failOpen"] = status.failOpen;
  v["version"] = status.version;
  v["launchesSeen"] = status.launchesSeen;
  v["blocked"] = status.blocked;
  if (status.decidedInKernel) v["decidedInKernel"] = *status.decidedInKernel;
  return v;
}

GuardStatus Codec<GuardStatus>::read(const Reader& r, DateForm) {
  GuardStatus status;
  status.client = r.enumeration<GuardClientState>("client", guardClientStateFromRawValue);
  status.detail = r.optionalString("detail");
  status.mode = r.enumeration<GuardMode>("mode", guardModeFromRawValue);
  status.failOpen = r.boolean("failOpen");
  status.version = r.string("version");
  status.launchesSeen = r.integer<std::int64_t>("launchesSeen");
  status.blocked = r.integer<std::int64_t>("blocked");
  status.decidedInKernel = r.optionalBoolean("decidedInKernel");
  return status;
}

}  // namespace corvane::json
