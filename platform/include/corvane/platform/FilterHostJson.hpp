#pragma once
// JSON forms of the filter host's records, as the control socket carries them.
//
//   NewFlow: {"identifier": "<UUID>", "isSocketFlow": true, "sourceAppAuditToken": <token>,
//             "sourceProcessAuditToken": <token>, "remoteEndpoint": {"address": "...", "port": 443},
//             "remoteHostname": "...", "localEndpoint": {...}, "socketProtocol": 6,
//             "direction": "outbound"}
//     a token is {"pid": 1234, "startTime": 5, "executableDevice": 2049, "executableInode": 77};
//     absent keys are an empty token, no endpoint, no host name; "isSocketFlow" defaults to true.
//   NewFlowVerdict: {"allow": {}}, {"drop": {}}, {"pause": {}}, or {"filterData": {"filterInbound":
//             true, "peekInboundBytes": 65535, "filterOutbound": true, "peekOutboundBytes": 1048576}}
//   DataVerdict: {"allow": {}}, {"drop": {}}, or {"passAndPeek": {"passBytes": 10, "peekBytes": 20}}

#include <optional>
#include <string_view>

#include "corvane/platform/FilterHost.hpp"
#include "corvane/platform/Json.hpp"

namespace corvane {

// "any", "inbound", "outbound".
std::string_view directionText(FilterFlowDirection direction);
std::optional<FilterFlowDirection> parseFilterFlowDirection(std::string_view text);

}  // namespace corvane

template <>
struct corvane::json::Codec<corvane::FilterEndpoint> {
  static Value write(const FilterEndpoint& endpoint, DateForm form);
  static FilterEndpoint read(const Reader& reader, DateForm form);
};

// Writing a token that is neither empty nor 32 bytes long fails: the form holds whole tokens only.
template <>
struct corvane::json::Codec<corvane::NewFlow> {
  static Value write(const NewFlow& flow, DateForm form);
  static NewFlow read(const Reader& reader, DateForm form);
};

template <>
struct corvane::json::Codec<corvane::NewFlowVerdict> {
  static Value write(const NewFlowVerdict& verdict, DateForm form);
  static NewFlowVerdict read(const Reader& reader, DateForm form);
};

template <>
struct corvane::json::Codec<corvane::DataVerdict> {
  static Value write(const DataVerdict& verdict, DateForm form);
  static DataVerdict read(const Reader& reader, DateForm form);
};
