#include "corvane/shared/dns/DNSAttribution.hpp"

#include <vector>

namespace corvane {

std::string appKey(const AppIdentity& app) {
  if (app.signingIdentifier) return "signed:" + *app.signingIdentifier + "|" + app.teamIdentifier.value_or("");
  return "path:" + app.path;
}

std::string namesKey(const AppIdentity& app, std::optional<std::uint32_t> uid) {
  // The uid first and of fixed form, so no program key can pass for another user's.
  return "uid:" + (uid ? std::to_string(*uid) : std::string("-")) + " " + appKey(app);
}

bool isSystemDNSResponder(const AppIdentity& app, const DNSResponderIdentity& responder) {
  return app.signingIdentifier == responder.signingIdentifier && !app.teamIdentifier &&
         standardizedPath(app.path) == responder.path;
}

bool isDNSFlow(const FlowEvent& event) {
  return event.direction == FlowDirection::outbound && event.remote.port == 53 &&
         (event.transport == TransportProtocol::tcp || event.transport == TransportProtocol::udp);
}

std::string standardizedPath(std::string_view path) {
  if (path.empty()) return {};
  const bool absolute = path.front() == '/';
  std::vector<std::string_view> components;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view component = path.substr(start, end - start);
    if (!component.empty() && component != ".") components.push_back(component);
    start = end + 1;
  }
  std::string out = absolute ? "/" : "";
  for (std::size_t i = 0; i < components.size(); ++i) {
    if (i > 0) out += '/';
    out += components[i];
  }
  return out;
}

}  // namespace corvane
