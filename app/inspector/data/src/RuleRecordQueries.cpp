#include "corvane/app/inspector/data/RuleRecordQueries.hpp"

#include <uriparser/Uri.h>

#include <charconv>

#include "corvane/platform/helpers/Unicode.hpp"

namespace corvane {

std::string_view text(InspectorRuleKind kind) {
  switch (kind) {
    case InspectorRuleKind::breakpoint: return "breakpoint";
    case InspectorRuleKind::mapLocal: return "mapLocal";
    case InspectorRuleKind::mapRemote: return "mapRemote";
    case InspectorRuleKind::rewrite: return "rewrite";
    case InspectorRuleKind::slow: return "slow";
    case InspectorRuleKind::block: return "block";
  }
  return "block";
}

std::optional<InspectorRuleKind> inspectorRuleKind(std::string_view raw) {
  for (InspectorRuleKind kind : allInspectorRuleKinds) {
    if (text(kind) == raw) return kind;
  }
  return std::nullopt;
}

json::Value toJSON(InspectorRuleKind kind) { return json::Value(std::string(text(kind))); }

std::optional<InspectorRuleKind> inspectorRuleKindFromJSON(const json::Value& value) {
  if (!value.is_string()) return std::nullopt;
  return inspectorRuleKind(std::string_view(value.get_ref<const std::string&>()));
}

InspectorRuleKind kindOf(const InspectorRuleAction& action) {
  // The variant's alternatives are declared in the order of the kinds.
  return allInspectorRuleKinds.at(action.value.index());
}

namespace {

std::string range(const UriTextRangeA& part) {
  if (part.first == nullptr || part.afterLast == nullptr) return {};
  return std::string(part.first, part.afterLast);
}

}  // namespace

std::optional<RemoteTarget> remoteTargetFromText(std::string_view typed) {
  std::string url(trimmingWhitespace(typed));
  if (url.empty()) return std::nullopt;
  if (url.find("://") == std::string::npos) url = "https://" + url;

  UriUriA uri;
  const char* errorAt = nullptr;
  if (uriParseSingleUriA(&uri, url.c_str(), &errorAt) != URI_SUCCESS) return std::nullopt;
  const std::string scheme = lowercased(range(uri.scheme));
  const std::string host = lowercased(range(uri.hostText));
  const std::string port = range(uri.portText);
  uriFreeUriMembersA(&uri);

  if (scheme != "http" && scheme != "https") return std::nullopt;
  if (host.empty()) return std::nullopt;
  RemoteTarget target{scheme, host, std::nullopt};
  unsigned long number = 0;
  const auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), number);
  // uriparser takes any run of digits as a port; one outside 0 to 65535 names none.
  if (!port.empty() && error == std::errc() && end == port.data() + port.size() && number <= 65535) {
    target.port = static_cast<std::uint16_t>(number);
  }
  return target;
}

std::string text(const RemoteTarget& target) {
  const std::uint16_t defaultPort = target.scheme == "https" ? 443 : 80;
  const bool bracketed = target.host.find(':') != std::string::npos;
  std::string out = target.scheme + "://" + (bracketed ? "[" + target.host + "]" : target.host);
  if (target.port && *target.port != defaultPort) out += ":" + std::to_string(*target.port);
  return out;
}

bool matchesAnyHost(const InspectorRuleMatch& match) {
  const std::string_view host = trimmingSpacesAndTabs(match.host);
  return host.empty() || host == "*";
}

}  // namespace corvane
