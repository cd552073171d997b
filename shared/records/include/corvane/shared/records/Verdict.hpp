#pragma once
// The three small enumerations of a flow, written as their lower-case case texts.

#include <cstdint>
#include <optional>
#include <string_view>

namespace corvane {

enum class Verdict : std::uint8_t { allow, deny, ask };
enum class TransportProtocol : std::uint8_t { tcp, udp, other };
enum class FlowDirection : std::uint8_t { outbound, inbound };

std::string_view text(Verdict value);
std::string_view text(TransportProtocol value);
std::string_view text(FlowDirection value);

// Case-sensitive: "Allow" is not a verdict.
std::optional<Verdict> parseVerdict(std::string_view text);
std::optional<TransportProtocol> parseTransportProtocol(std::string_view text);
std::optional<FlowDirection> parseFlowDirection(std::string_view text);

}  // namespace corvane
