#include "corvane/platform/sim/FilterHostControl.hpp"

#include <array>

namespace corvane {

namespace {

constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr std::array<std::int8_t, 256> sextets() {
  std::array<std::int8_t, 256> table{};
  table.fill(-1);
  for (std::size_t i = 0; i < alphabet.size(); ++i)
    table[static_cast<unsigned char>(alphabet[i])] = static_cast<std::int8_t>(i);
  return table;
}

constexpr std::array<std::int8_t, 256> sextetOf = sextets();

}  // namespace

std::string FilterHostControl::encodeBytes(std::span<const std::uint8_t> bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    const std::size_t left = bytes.size() - i;
    const std::uint32_t group = std::uint32_t{bytes[i]} << 16 | (left > 1 ? std::uint32_t{bytes[i + 1]} << 8 : 0) |
                                (left > 2 ? std::uint32_t{bytes[i + 2]} : 0);
    out.push_back(alphabet[group >> 18 & 63]);
    out.push_back(alphabet[group >> 12 & 63]);
    out.push_back(left > 1 ? alphabet[group >> 6 & 63] : '=');
    out.push_back(left > 2 ? alphabet[group & 63] : '=');
  }
  return out;
}

std::optional<std::vector<std::uint8_t>> FilterHostControl::decodeBytes(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  std::vector<std::uint8_t> out;
  out.reserve(text.size() / 4 * 3);
  for (std::size_t i = 0; i < text.size(); i += 4) {
    const bool last = i + 4 == text.size();
    const std::size_t padding = last ? (text[i + 3] == '=') + (text[i + 2] == '=' && text[i + 3] == '=') : 0;
    std::uint32_t group = 0;
    for (std::size_t j = 0; j < 4 - padding; ++j) {
      const std::int8_t value = sextetOf[static_cast<unsigned char>(text[i + j])];
      if (value < 0) return std::nullopt;
      group |= static_cast<std::uint32_t>(value) << (18 - 6 * j);
    }
    // Bits the padding leaves over must be zero, so each byte string has one form only.
    if ((padding == 1 && (group & 0xFF) != 0) || (padding == 2 && (group & 0xFFFF) != 0)) return std::nullopt;
    out.push_back(static_cast<std::uint8_t>(group >> 16));
    if (padding < 2) out.push_back(static_cast<std::uint8_t>(group >> 8));
    if (padding < 1) out.push_back(static_cast<std::uint8_t>(group));
  }
  return out;
}

std::string_view statusText(SimulatedFilterHost::FlowStatus status) {
  using Status = SimulatedFilterHost::FlowStatus;
  switch (status) {
    case Status::deciding: return "deciding";
    case Status::paused: return "paused";
    case Status::allowed: return "allowed";
    case Status::filtering: return "filtering";
    case Status::dropped: return "dropped";
    case Status::closed: return "closed";
  }
  return "deciding";
}

std::optional<SimulatedFilterHost::FlowStatus> parseFlowStatus(std::string_view text) {
  using Status = SimulatedFilterHost::FlowStatus;
  for (Status status :
       {Status::deciding, Status::paused, Status::allowed, Status::filtering, Status::dropped, Status::closed}) {
    if (statusText(status) == text) return status;
  }
  return std::nullopt;
}

}  // namespace corvane

namespace corvane::json {

using FlowState = SimulatedFilterHost::FlowState;
using Resume = SimulatedFilterHost::Resume;
using NewFlowReply = FilterHostControl::NewFlowReply;
using DataReply = FilterHostControl::DataReply;

Value Codec<FlowState>::write(const FlowState& state, DateForm form) {
  return {{"status", std::string(statusText(state.status))},
          {"verdict", to(state.verdict, form)},
          {"resumed", state.resumed},
          {"outboundPassed", state.outboundPassed},
          {"inboundPassed", state.inboundPassed},
          {"outboundWaiting", state.outboundWaiting},
          {"inboundWaiting", state.inboundWaiting},
          {"outboundComplete", state.outboundComplete},
          {"inboundComplete", state.inboundComplete}};
}

FlowState Codec<FlowState>::read(const Reader& r, DateForm form) {
  FlowState state;
  state.status = r.enumeration<SimulatedFilterHost::FlowStatus>("status", parseFlowStatus);
  state.verdict = Codec<NewFlowVerdict>::read(r.object("verdict"), form);
  state.resumed = r.boolean("resumed");
  state.outboundPassed = r.integer<std::uint64_t>("outboundPassed");
  state.inboundPassed = r.integer<std::uint64_t>("inboundPassed");
  state.outboundWaiting = r.integer<std::uint64_t>("outboundWaiting");
  state.inboundWaiting = r.integer<std::uint64_t>("inboundWaiting");
  state.outboundComplete = r.boolean("outboundComplete");
  state.inboundComplete = r.boolean("inboundComplete");
  return state;
}

Value Codec<Resume>::write(const Resume& resume, DateForm form) {
  return {{"flow", resume.flow.text()}, {"verdict", to(resume.verdict, form)}};
}

Resume Codec<Resume>::read(const Reader& r, DateForm form) {
  return {r.uuid("flow"), Codec<NewFlowVerdict>::read(r.object("verdict"), form)};
}

Value Codec<NewFlowReply>::write(const NewFlowReply& reply, DateForm form) {
  return {{"flow", reply.flow.text()}, {"verdict", to(reply.verdict, form)}};
}

NewFlowReply Codec<NewFlowReply>::read(const Reader& r, DateForm form) {
  return {r.uuid("flow"), Codec<NewFlowVerdict>::read(r.object("verdict"), form)};
}

Value Codec<DataReply>::write(const DataReply& reply, DateForm form) {
  return {{"flow", reply.flow.text()},
          {"verdicts", writeRecords(reply.outcome.verdicts, form)},
          {"state", to(reply.outcome.state, form)}};
}

DataReply Codec<DataReply>::read(const Reader& r, DateForm form) {
  DataReply reply;
  reply.flow = r.uuid("flow");
  reply.outcome.verdicts = readRecords<DataVerdict>(r.array("verdicts"), r.describe("verdicts"), form);
  reply.outcome.state = Codec<FlowState>::read(r.object("state"), form);
  return reply;
}

}  // namespace corvane::json
