#include "corvane/shared/records/Verdict.hpp"

namespace corvane {

std::string_view text(Verdict value) {
  switch (value) {
    case Verdict::allow: return "allow";
    case Verdict::deny: return "deny";
    case Verdict::ask: return "ask";
  }
  return "ask";
}

std::string_view text(TransportProtocol value) {
  switch (value) {
    case TransportProtocol::tcp: return "tcp";
    case TransportProtocol::udp: return "udp";
    case TransportProtocol::other: return "other";
  }
  return "other";
}

std::string_view text(FlowDirection value) { return value == FlowDirection::inbound ? "inbound" : "outbound"; }

std::optional<Verdict> parseVerdict(std::string_view t) {
  if (t == "allow") return Verdict::allow;
  if (t == "deny") return Verdict::deny;
  if (t == "ask") return Verdict::ask;
  return std::nullopt;
}

std::optional<TransportProtocol> parseTransportProtocol(std::string_view t) {
  if (t == "tcp") return TransportProtocol::tcp;
  if (t == "udp") return TransportProtocol::udp;
  if (t == "other") return TransportProtocol::other;
  return std::nullopt;
}

std::optional<FlowDirection> parseFlowDirection(std::string_view t) {
  if (t == "outbound") return FlowDirection::outbound;
  if (t == "inbound") return FlowDirection::inbound;
  return std::nullopt;
}

}  // namespace corvane
