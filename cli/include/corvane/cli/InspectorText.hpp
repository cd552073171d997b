#pragma once
// The texts `corvanectl inspector` prints: the watch line of a captured exchange with its URL,
// byte counts and pass-through reason, its head and header lines, the CA line, the PEM of the CA
// certificate and the rule list line; the URL, byte and reason texts are the shared ones. Everything that came from the
// network or another program is made safe for the terminal here.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "corvane/platform/Json.hpp"
#include "corvane/shared/inspector/InspectorRule.hpp"
#include "corvane/shared/inspector/InspectorSession.hpp"
#include "corvane/shared/inspector/PassThroughReason.hpp"
#include "corvane/shared/inspector/SessionText.hpp"

namespace corvane {

// One line per exchange: "#<sequence>  <hh:mm:ss>  <program>  <method or kind>  <target>
// <status>  up <bytes> down <bytes>[  <n> ms][  body truncated][  (<failure>)]", the time in the
// process's time zone; terminal-safe, without a line break.
std::string watchLine(const InspectorSession& session);

// "    > POST /path HTTP/1.1", "    > Name: value", "    > body 2.0 KB", then the response's with
// "    < "; each terminal-safe.
std::vector<std::string> headerLines(const InspectorSession& session);

// "ca: <state>, <common name>, certificate present|absent", or "ca: no answer" when `reply` is no
// object.
std::string caLine(const json::Value& reply);

// The DER certificate in PEM form: begin line, Base64 in lines of 64, end line, each ending in a
// line break.
std::string pemCertificate(std::span<const std::uint8_t> der);

// "Breakpoint", "Map local", "Map remote", "Rewrite", "Slow", "Block".
std::string actionDisplayName(const InspectorRuleAction& action);

// "<n>. [on ] Block: GET example.com/api  \"<title>\"" ("off" for a disabled rule, "any host" for a
// rule of every host); terminal-safe.
std::string ruleListLine(const InspectorRule& rule, std::size_t number);

}  // namespace corvane
