#pragma once
// The editable form of one rule: plain fields a form binds to, the checks that say what is wrong
// with it (one sentence, first failing check first), and the way back to a rule. A value; pure.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "corvane/shared/rules/Rule.hpp"

namespace corvane {

struct RuleDraft {
  // `signed` is a C++ keyword, so that kind is spelt signedBy here; its raw value stays "signed".
  enum class AppKind : std::uint8_t { signedBy, signedPrefix, path, any };
  enum class HostKind : std::uint8_t { any, exact, suffix, address, cidr };
  enum class TransportChoice : std::uint8_t { any, tcp, udp, other };

  Uuid id;
  AppKind appKind = AppKind::signedBy;
  std::string signingIdentifier;
  std::string teamIdentifier;
  std::string path;
  HostKind hostKind = HostKind::any;
  std::string hostValue;
  bool portEnabled = false;
  std::int64_t port = 443;
  TransportChoice transport = TransportChoice::any;
  Verdict action = Verdict::allow;
  bool expires = false;
  Date expiresAt;
  bool enabled = true;
  Date createdAt;

  // Every rule can be shown. `now` proposes the expiry (an hour later) of a rule without one.
  static RuleDraft from(const Rule& rule, Date now);

  // The first problem as a sentence; none when the draft can be saved.
  std::optional<std::string> validationMessage(Date now) const;
  // The rule the draft stands for; none exactly when validationMessage is not none.
  std::optional<Rule> rule(Date now) const;
  // rule(now), else a rule built without checks, to explain the draft while it is typed.
  Rule previewRule(Date now) const;

  bool operator==(const RuleDraft&) const = default;
};

// Raw values and picker titles, in picker order.
std::string_view rawValue(RuleDraft::AppKind kind);
std::string_view rawValue(RuleDraft::HostKind kind);
std::string_view rawValue(RuleDraft::TransportChoice choice);
std::string_view pickerTitle(RuleDraft::AppKind kind);
std::string_view pickerTitle(RuleDraft::HostKind kind);
std::string_view pickerTitle(RuleDraft::TransportChoice choice);
std::vector<RuleDraft::AppKind> allAppKinds();
std::vector<RuleDraft::HostKind> allHostKinds();
std::vector<RuleDraft::TransportChoice> allTransportChoices();

// The value field of a host kind: "Hostname", "Domain", "Address", "Network"; empty for any.
std::string_view hostValueLabel(RuleDraft::HostKind kind);
std::string hostValuePlaceholder(RuleDraft::HostKind kind);

// The examples the placeholders and messages name.
inline constexpr std::string_view exampleHostname = "api.example.com";
inline constexpr std::string_view exampleDomain = "example.com";
inline constexpr std::string_view exampleAddress = "203.0.113.10";

// Leading and trailing horizontal white space removed (spaces, tabs and the other horizontal
// spaces); line breaks stay.
std::string_view trimmedHorizontal(std::string_view text);
bool isBlank(std::string_view text);

}  // namespace corvane
