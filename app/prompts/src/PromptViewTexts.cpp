#include "corvane/app/prompts/PromptViewTexts.hpp"

#include <algorithm>
#include <array>
#include <string_view>

#include "corvane/platform/helpers/AsciiText.hpp"
#include "corvane/shared/ruletools/DisplayWording.hpp"
#include "corvane/shared/ruletools/RegistrableDomain.hpp"

namespace corvane {
namespace prompt {

std::string programName(const FlowEvent& event, const DesktopEntryIndex* entries) {
  return displayNameFromPath(event.app, entries);
}

std::string hostOrAddress(const RemoteEndpoint& remote) {
  return remote.hostname && !remote.hostname->empty() ? *remote.hostname : remote.address;
}

HostLine hostLine(const RemoteEndpoint& remote) {
  if (!remote.hostname) return {"", remote.address};
  const std::string host = hostOrAddress(remote);
  const std::string base = registrableDomain(remote.address, remote.hostname);
  if (host == base || host.size() < base.size() || host.compare(host.size() - base.size(), base.size(), base) != 0) {
    return {"", host};
  }
  return {host.substr(0, host.size() - base.size()), base};
}

std::vector<std::string> facts(const FlowEvent& event, bool simple) {
  std::vector<std::string> items;
  if (event.remote.hostname) {
    const std::string& address = event.remote.address;
    items.push_back(address.find(':') != std::string::npos ? "[" + address + "]" : address);
  }
  items.push_back("port " + std::to_string(event.remote.port));
  items.emplace_back(transportWord(event.transport));
  if (!simple) items.emplace_back(event.direction == FlowDirection::inbound ? "in" : "out");
  return items;
}

std::optional<std::string> purposeText(std::uint16_t port) {
  switch (port) {
    case 25:
    case 465:
    case 587: return "Sending mail.";
    case 53:
    case 853: return "Looking up names.";
    case 80: return "Unencrypted web connection.";
    case 123: return "Checking the time.";
    case 143:
    case 993: return "Reading mail.";
    case 443: return "Secure web connection.";
    default: return std::nullopt;
  }
}

SignatureText signature(const AppIdentity& program) {
  if (!program.signingIdentifier) return {false, "Unsigned", "Unsigned, risky"};
  const auto& team = program.teamIdentifier;
  std::string text = team && !team->empty() ? "Signed, team " + displayPath(*team) : "Signed";
  return {true, text, text};
}

std::vector<DetailRow> detailRows(const FlowEvent& event) {
  std::vector<DetailRow> rows;
  if (event.app.signingIdentifier) rows.push_back({"Identifier", displayPath(*event.app.signingIdentifier), ""});
  if (event.app.cdhash && !event.app.cdhash->empty()) {
    rows.push_back({"Checksum", displayPath(*event.app.cdhash), displayPath(*event.app.cdhash)});
  }
  const std::string path = displayPath(event.app.path);
  rows.push_back({"Path", path + "  pid " + std::to_string(event.pid), path});
  return rows;
}

std::optional<LaunchedBy> launchedBy(const FlowEvent& event) {
  if (!event.parent) return std::nullopt;
  const AppIdentity& parent = *event.parent;
  LaunchedBy row{displayPath(nameWithoutExtension(parent.path)), "", false};
  if (parent.teamIdentifier && !parent.teamIdentifier->empty()) {
    row.note = "team " + displayPath(*parent.teamIdentifier);
  } else if (!parent.signingIdentifier) {
    row.note = "unsigned";
    row.noteWarns = true;
  }
  return row;
}

std::string waitingBadgeText(long long queue) { return "1 of " + std::to_string(queue); }
std::string waitingAccessibility(long long queue) { return std::to_string(queue) + " connections waiting"; }

Tile tile(RuleGranularity granularity, const RemoteEndpoint& remote) {
  switch (granularity) {
    case RuleGranularity::app: return {"App", "any host, any port"};
    case RuleGranularity::appAndHost: return {"App + host", hostOrAddress(remote)};
    case RuleGranularity::appHostAndPort:
      return {"App + host + port", hostOrAddress(remote) + ":" + std::to_string(remote.port)};
  }
  return {};
}

std::string explanationTarget(const FlowEvent& event, bool simple, RuleGranularity granularity,
                              const DesktopEntryIndex* entries) {
  if (simple || granularity == RuleGranularity::app) return "everything from " + programName(event, entries);
  std::string text = programName(event, entries) + " to " + hostOrAddress(event.remote);
  if (granularity == RuleGranularity::appHostAndPort) text += ", port " + std::to_string(event.remote.port);
  return text;
}

std::string scopeSentence(RuleScope scope, bool simple) {
  switch (scope) {
    case RuleScope::once:
      return simple ? "just this once. No rule is saved." : "this connection only. No rule is saved.";
    case RuleScope::untilQuit: return simple ? "until your next restart." : "until the filter restarts.";
    case RuleScope::forever: return simple ? "from now on. Saved as a rule." : "forever. Saved as a rule.";
  }
  return {};
}

std::string denyTitle(bool simple) { return simple ? "Block" : "Deny"; }

std::string escapeText(bool simple) {
  return simple ? "Esc blocks once without a rule." : "Esc denies once without a rule.";
}

PromptDecision decision(Control control, RuleScope scope, RuleGranularity granularity, bool simple) {
  const RuleGranularity covered = simple ? RuleGranularity::app : granularity;
  switch (control) {
    case Control::deny: return {Verdict::deny, scope, covered};
    case Control::allow: return {Verdict::allow, scope, covered};
    case Control::escape: return {Verdict::deny, RuleScope::once, RuleGranularity::app};
  }
  return {};
}

}  // namespace prompt
}  // namespace corvane
