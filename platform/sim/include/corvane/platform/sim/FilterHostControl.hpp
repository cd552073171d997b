#pragma once
// The control socket of a simulated filter host ("<run directory>/filter-host.sock"): what lets
// anyone drive a running filter without a kernel backend. Frames are the IPC layer's; the README
// section "Driving the filter without a kernel backend" shows a session.
//
//   newFlow:withReply:   args [<NewFlow>, "identifier" optional, "pid" optional]
//                        reply {"flow": "<UUID>", "verdict": <NewFlowVerdict>}
//   data:withReply:      args [{"flow": "<UUID>", "direction": "outbound", "bytes": "<Base64>"}]
//                        reply {"flow": "<UUID>", "verdicts": [<DataVerdict>...], "state": <state>}
//   complete:withReply:  args [{"flow": "<UUID>", "direction": "inbound"}], reply as for data
//   event resumed:       args [{"flow": "<UUID>", "verdict": <NewFlowVerdict>}], to every client
//   any refusal          reply {"error": "<sentence>"}

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "corvane/platform/FilterHostJson.hpp"
#include "corvane/platform/Json.hpp"
#include "corvane/platform/sim/SimulatedFilterHost.hpp"

namespace corvane {

struct FilterHostControl {
  static constexpr std::string_view service = "filter-host";
  static constexpr std::string_view newFlowMethod = "newFlow:withReply:";
  static constexpr std::string_view dataMethod = "data:withReply:";
  static constexpr std::string_view completeMethod = "complete:withReply:";
  static constexpr std::string_view resumedEvent = "resumed:";

  // The reply to newFlow:withReply:.
  struct NewFlowReply {
    Uuid flow;
    NewFlowVerdict verdict;

    bool operator==(const NewFlowReply&) const = default;
  };

  // The reply to data:withReply: and complete:withReply:.
  struct DataReply {
    Uuid flow;
    SimulatedFilterHost::DataOutcome outcome;

    bool operator==(const DataReply&) const = default;
  };

  // Flow bytes as the frames carry them: standard Base64 with padding. Decoding is strict (no
  // white space, no missing padding, no stray bits) and gives nothing for anything else.
  static std::string encodeBytes(std::span<const std::uint8_t> bytes);
  static std::optional<std::vector<std::uint8_t>> decodeBytes(std::string_view text);
};

// "deciding", "paused", "allowed", "filtering", "dropped", "closed".
std::string_view statusText(SimulatedFilterHost::FlowStatus status);
std::optional<SimulatedFilterHost::FlowStatus> parseFlowStatus(std::string_view text);

}  // namespace corvane

// {"status": "filtering", "verdict": <NewFlowVerdict>, "resumed": false, "outboundPassed": 0,
//  "inboundPassed": 0, "outboundWaiting": 0, "inboundWaiting": 0, "outboundComplete": false,
//  "inboundComplete": false}
template <>
struct corvane::json::Codec<corvane::SimulatedFilterHost::FlowState> {
  static Value write(const SimulatedFilterHost::FlowState& state, DateForm form);
  static SimulatedFilterHost::FlowState read(const Reader& reader, DateForm form);
};

// {"flow": "<UUID>", "verdict": <NewFlowVerdict>}
template <>
struct corvane::json::Codec<corvane::SimulatedFilterHost::Resume> {
  static Value write(const SimulatedFilterHost::Resume& resume, DateForm form);
  static SimulatedFilterHost::Resume read(const Reader& reader, DateForm form);
};

template <>
struct corvane::json::Codec<corvane::FilterHostControl::NewFlowReply> {
  static Value write(const FilterHostControl::NewFlowReply& reply, DateForm form);
  static FilterHostControl::NewFlowReply read(const Reader& reader, DateForm form);
};

template <>
struct corvane::json::Codec<corvane::FilterHostControl::DataReply> {
  static Value write(const FilterHostControl::DataReply& reply, DateForm form);
  static FilterHostControl::DataReply read(const Reader& reader, DateForm form);
};
