#pragma once
// What the prompt view writes for one held flow, in simple or geek wording, and the answer each of
// its controls gives. Pure functions of the flow and the user's choices; any thread.

#include <optional>
#include <string>
#include <vector>

#include "corvane/shared/records/FlowEvent.hpp"
#include "corvane/shared/records/PromptRecords.hpp"

namespace corvane {

class DesktopEntryIndex;

namespace prompt {

// The program's display name: its desktop entry's Name in `entries` (none: no entry), else its
// executable's file name.
std::string programName(const FlowEvent& event, const DesktopEntryIndex* entries);
// The remote host name when it is present and not empty, else the address.
std::string hostOrAddress(const RemoteEndpoint& remote);

// The host line: `dimmed` (the labels before the base domain, with their dots) then `plain`.
struct HostLine {
  std::string dimmed;
  std::string plain;
  bool operator==(const HostLine&) const = default;
};
HostLine hostLine(const RemoteEndpoint& remote);

// The facts row: the address (when a host name came with the flow), "port N", the transport and,
// in geek mode, the direction.
std::vector<std::string> facts(const FlowEvent& event, bool simple);
// A plain sentence about what the remote port is for; none for ports without one.
std::optional<std::string> purposeText(std::uint16_t port);

inline constexpr const char* unsignedWarning = "This app was not installed by a package this computer trusts.";

// The geek details grid's signature cell.
struct SignatureText {
  bool isSigned = false;
  std::string text;           // "Signed, team ABC", "Signed" or "Unsigned"
  std::string accessibility;  // the signed text, or "Unsigned, risky"
};
SignatureText signature(const AppIdentity& program);

// A plain row of the details grid (identifier, checksum, path), with the tooltip it carries.
struct DetailRow {
  std::string title;
  std::string value;
  std::string tooltip;  // empty: none
  bool operator==(const DetailRow&) const = default;
};
std::vector<DetailRow> detailRows(const FlowEvent& event);

// The "Launched by" row: the parent's file name, then a note (team, or "unsigned" in amber).
struct LaunchedBy {
  std::string name;
  std::string note;
  bool noteWarns = false;  // the note is the amber "unsigned"
};
std::optional<LaunchedBy> launchedBy(const FlowEvent& event);

// "1 of 3" and "3 connections waiting".
std::string waitingBadgeText(long long queue);
std::string waitingAccessibility(long long queue);

// The "Apply to" tile of a granularity.
struct Tile {
  std::string title;
  std::string detail;
};
Tile tile(RuleGranularity granularity, const RemoteEndpoint& remote);

// The explanation box: "Your answer applies to " + target (medium weight) + ", " + the sentence.
inline constexpr const char* explanationOpening = "Your answer applies to ";
std::string explanationTarget(const FlowEvent& event, bool simple, RuleGranularity granularity,
                              const DesktopEntryIndex* entries);
std::string scopeSentence(RuleScope scope, bool simple);

std::string denyTitle(bool simple);
std::string escapeText(bool simple);

// The answers of the controls. Simple mode always answers for the whole program.
enum class Control { deny, allow, escape };
PromptDecision decision(Control control, RuleScope scope, RuleGranularity granularity, bool simple);

}  // namespace prompt
}  // namespace corvane
