#include "corvane/cli/InspectorText.hpp"

#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>

#include "corvane/cli/TerminalText.hpp"
#include "corvane/platform/helpers/Unicode.hpp"
#include "corvane/shared/inspector/SessionStatusSummary.hpp"

namespace corvane {
namespace {

// serverName, else the remote host name, else the address.
std::string hostOf(const InspectorSession& session) {
  if (session.serverName) return *session.serverName;
  if (session.remote.hostname) return *session.remote.hostname;
  return session.remote.address;
}

std::string programOf(const AppIdentity& app) {
  if (app.signingIdentifier) return escapedForDisplay(*app.signingIdentifier);
  return escapedForDisplay(std::filesystem::path(app.path).filename().string());
}

std::string clockText(Date started) {
  const auto seconds = static_cast<std::time_t>(std::floor(started.unixTime()));
  std::tm local{};
  if (::localtime_r(&seconds, &local) == nullptr) local = std::tm{};
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%02d:%02d:%02d", local.tm_hour, local.tm_min, local.tm_sec);
  return buffer;
}

bool truncatedBody(const CapturedBody& body) {
  return !body.data.empty() && static_cast<std::int64_t>(body.data.size()) < body.size;
}

std::string joined(const std::vector<std::string>& fields) {
  std::string line;
  for (const std::string& field : fields) {
    if (!line.empty()) line += "  ";
    line += field;
  }
  return line;
}

}  // namespace

std::string watchLine(const InspectorSession& session) {
  std::vector<std::string> fields{"#" + std::to_string(session.sequence), clockText(session.started),
                                  programOf(session.app)};
  std::string status = statusSummary(session);
  if (status.empty()) status = "-";
  const std::string hostPort = hostOf(session) + ":" + std::to_string(session.remote.port);
  switch (session.disposition.kind) {
    case SessionDisposition::Case::inspected:
      if (session.request) {
        fields.insert(fields.end(), {session.request->method, originText(session, *session.request), status});
      } else {
        fields.insert(fields.end(), {"TCP", hostPort, status});
      }
      break;
    case SessionDisposition::Case::denied: fields.insert(fields.end(), {"-", hostOf(session), "deny"}); break;
    case SessionDisposition::Case::sealed:
      fields.insert(fields.end(), {"TLS", hostPort, "sealed (" + passThroughLabel(session.disposition.reason) + ")"});
      break;
  }
  fields.push_back("up " + inspectorByteText(session.bytesSent) + " down " + inspectorByteText(session.bytesReceived));
  if (session.timing.completed) {
    fields.push_back(std::to_string(static_cast<std::int64_t>(std::round(*session.timing.completed * 1000))) + " ms");
  }
  if ((session.request && truncatedBody(session.request->body)) ||
      (session.response && truncatedBody(session.response->body))) {
    fields.push_back("body truncated");
  }
  if (session.failure) fields.push_back("(" + *session.failure + ")");
  return terminalSafe(joined(fields));
}

std::vector<std::string> headerLines(const InspectorSession& session) {
  std::vector<std::string> lines;
  if (const auto& request = session.request) {
    lines.push_back("    > " + request->method + " " + request->path + " " + request->httpVersion);
    for (const HTTPHeader& header : request->headers) lines.push_back("    > " + header.name + ": " + header.value);
    if (request->body.size > 0) lines.push_back("    > body " + inspectorByteText(request->body.size));
  }
  if (const auto& response = session.response) {
    lines.push_back("    < " + std::to_string(response->status) + " " + response->reason);
    for (const HTTPHeader& header : response->headers) lines.push_back("    < " + header.name + ": " + header.value);
    if (response->body.size > 0) lines.push_back("    < body " + inspectorByteText(response->body.size));
  }
  for (std::string& line : lines) line = terminalSafe(line);
  return lines;
}

std::string caLine(const json::Value& reply) {
  if (!reply.is_object()) return "ca: no answer";
  const auto textOf = [&](const char* key, const char* otherwise) {
    const auto found = reply.find(key);
    return found != reply.end() && found->is_string() ? found->get<std::string>() : std::string(otherwise);
  };
  return terminalSafe("ca: " + textOf("state", "?") + ", " + textOf("commonName", "-") + ", certificate " +
                      (reply.contains("certificate") ? "present" : "absent"));
}

std::string pemCertificate(std::span<const std::uint8_t> der) {
  static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string base64;
  for (std::size_t i = 0; i < der.size(); i += 3) {
    const std::uint32_t chunk = (static_cast<std::uint32_t>(der[i]) << 16) |
                                (i + 1 < der.size() ? static_cast<std::uint32_t>(der[i + 1]) << 8 : 0) |
                                (i + 2 < der.size() ? static_cast<std::uint32_t>(der[i + 2]) : 0);
    base64 += alphabet[(chunk >> 18) & 63];
    base64 += alphabet[(chunk >> 12) & 63];
    base64 += i + 1 < der.size() ? alphabet[(chunk >> 6) & 63] : '=';
    base64 += i + 2 < der.size() ? alphabet[chunk & 63] : '=';
  }
  std::string pem = "-----BEGIN CERTIFICATE-----\n";
  for (std::size_t at = 0; at < base64.size(); at += 64) pem += base64.substr(at, 64) + "\n";
  pem += "-----END CERTIFICATE-----\n";
  return pem;
}

std::string actionDisplayName(const InspectorRuleAction& action) {
  if (action.as<BreakpointOptions>()) return "Breakpoint";
  if (action.as<LocalAnswer>()) return "Map local";
  if (action.as<RemoteTarget>()) return "Map remote";
  if (action.as<InspectorRuleAction::Rewrite>()) return "Rewrite";
  if (action.as<SlowProfile>()) return "Slow";
  return "Block";
}

std::string ruleListLine(const InspectorRule& rule, std::size_t number) {
  std::string line =
      std::to_string(number) + ". [" + (rule.enabled ? "on " : "off") + "] " + actionDisplayName(rule.action) + ": ";
  if (rule.match.method && !rule.match.method->empty()) line += *rule.match.method + " ";
  const std::size_t first = rule.match.host.find_first_not_of(" \t\r\n");
  const std::string host = first == std::string::npos
                               ? std::string()
                               : rule.match.host.substr(first, rule.match.host.find_last_not_of(" \t\r\n") - first + 1);
  line += host.empty() || host == "*" ? "any host" : rule.match.host;
  line += rule.match.path;
  line += "  \"" + rule.title + "\"";
  return terminalSafe(line);
}

}  // namespace corvane
