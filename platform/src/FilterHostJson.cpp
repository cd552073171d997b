#include "corvane/platform/FilterHostJson.hpp"

#include <cstdint>
#include <string>
#include <vector>

#include "corvane/platform/AuditToken.hpp"

namespace corvane {

std::string_view directionText(FilterFlowDirection direction) {
  switch (direction) {
    case FilterFlowDirection::any: return "any";
    case FilterFlowDirection::inbound: return "inbound";
    case FilterFlowDirection::outbound: return "outbound";
  }
  return "any";
}

std::optional<FilterFlowDirection> parseFilterFlowDirection(std::string_view text) {
  if (text == "any") return FilterFlowDirection::any;
  if (text == "inbound") return FilterFlowDirection::inbound;
  if (text == "outbound") return FilterFlowDirection::outbound;
  return std::nullopt;
}

namespace {

json::Value writeToken(const std::vector<std::uint8_t>& bytes, std::string_view name) {
  std::optional<AuditToken> token = AuditToken::fromBytes(bytes);
  if (!token) {
    throw json::EncodeFailure("The audit token \"" + std::string(name) + "\" is " + std::to_string(bytes.size()) +
                              " bytes long; only tokens of 32 bytes can be written.");
  }
  return {{"pid", token->pid},
          {"startTime", token->startTime},
          {"executableDevice", token->executableDevice},
          {"executableInode", token->executableInode}};
}

std::vector<std::uint8_t> readToken(const json::Reader& r, std::string_view key) {
  std::optional<json::Reader> object = r.optionalObject(key);
  if (!object) return {};
  AuditToken token;
  token.pid = object->integer<std::int32_t>("pid");
  token.startTime = object->integer<std::uint64_t>("startTime");
  token.executableDevice = object->integer<std::uint64_t>("executableDevice");
  token.executableInode = object->integer<std::uint64_t>("executableInode");
  const AuditToken::Bytes bytes = token.bytes();
  return {bytes.begin(), bytes.end()};
}

}  // namespace

}  // namespace corvane

namespace corvane::json {

Value Codec<FilterEndpoint>::write(const FilterEndpoint& endpoint, DateForm) {
  return {{"address", endpoint.address}, {"port", endpoint.port}};
}

FilterEndpoint Codec<FilterEndpoint>::read(const Reader& r, DateForm) {
  return {r.string("address"), r.integer<std::uint16_t>("port")};
}

Value Codec<NewFlow>::write(const NewFlow& flow, DateForm form) {
  Value out = {{"identifier", flow.identifier.text()},
               {"isSocketFlow", flow.isSocketFlow},
               {"socketProtocol", flow.socketProtocol},
               {"direction", std::string(directionText(flow.direction))}};
  if (!flow.sourceAppAuditToken.empty())
    out["sourceAppAuditToken"] = writeToken(flow.sourceAppAuditToken, "sourceAppAuditToken");
  if (!flow.sourceProcessAuditToken.empty()) {
    out["sourceProcessAuditToken"] = writeToken(flow.sourceProcessAuditToken, "sourceProcessAuditToken");
  }
  if (flow.remoteEndpoint) out["remoteEndpoint"] = to(*flow.remoteEndpoint, form);
  if (flow.remoteHostname) out["remoteHostname"] = *flow.remoteHostname;
  if (flow.localEndpoint) out["localEndpoint"] = to(*flow.localEndpoint, form);
  return out;
}

NewFlow Codec<NewFlow>::read(const Reader& r, DateForm form) {
  NewFlow flow;
  flow.identifier = r.uuid("identifier");
  flow.isSocketFlow = r.optionalBoolean("isSocketFlow").value_or(true);
  flow.sourceAppAuditToken = readToken(r, "sourceAppAuditToken");
  flow.sourceProcessAuditToken = readToken(r, "sourceProcessAuditToken");
  if (auto remote = r.optionalObject("remoteEndpoint"))
    flow.remoteEndpoint = Codec<FilterEndpoint>::read(*remote, form);
  flow.remoteHostname = r.optionalString("remoteHostname");
  if (auto local = r.optionalObject("localEndpoint")) flow.localEndpoint = Codec<FilterEndpoint>::read(*local, form);
  flow.socketProtocol = r.integer<std::uint8_t>("socketProtocol");
  flow.direction = r.enumeration<FilterFlowDirection>("direction", parseFilterFlowDirection);
  return flow;
}

Value Codec<NewFlowVerdict>::write(const NewFlowVerdict& verdict, DateForm) {
  switch (verdict.kind) {
    case NewFlowVerdict::Kind::allow: return {{"allow", Value::object()}};
    case NewFlowVerdict::Kind::drop: return {{"drop", Value::object()}};
    case NewFlowVerdict::Kind::pause: return {{"pause", Value::object()}};
    case NewFlowVerdict::Kind::filterData: break;
  }
  return {{"filterData",
           {{"filterInbound", verdict.filterInbound},
            {"peekInboundBytes", verdict.peekInboundBytes},
            {"filterOutbound", verdict.filterOutbound},
            {"peekOutboundBytes", verdict.peekOutboundBytes}}}};
}

NewFlowVerdict Codec<NewFlowVerdict>::read(const Reader& r, DateForm) {
  auto [name, payload] = r.oneOf({"allow", "drop", "pause", "filterData"});
  if (name == "allow") return NewFlowVerdict::allow();
  if (name == "drop") return NewFlowVerdict::drop();
  if (name == "pause") return NewFlowVerdict::pause();
  return NewFlowVerdict::filterData(
      payload.boolean("filterInbound"), payload.integer<std::uint64_t>("peekInboundBytes"),
      payload.boolean("filterOutbound"), payload.integer<std::uint64_t>("peekOutboundBytes"));
}

Value Codec<DataVerdict>::write(const DataVerdict& verdict, DateForm) {
  switch (verdict.kind) {
    case DataVerdict::Kind::allow: return {{"allow", Value::object()}};
    case DataVerdict::Kind::drop: return {{"drop", Value::object()}};
    case DataVerdict::Kind::passAndPeek: break;
  }
  return {{"passAndPeek", {{"passBytes", verdict.passBytes}, {"peekBytes", verdict.peekBytes}}}};
}

DataVerdict Codec<DataVerdict>::read(const Reader& r, DateForm) {
  auto [name, payload] = r.oneOf({"allow", "drop", "passAndPeek"});
  if (name == "allow") return DataVerdict::allow();
  if (name == "drop") return DataVerdict::drop();
  return DataVerdict::passAndPeek(payload.integer<std::uint64_t>("passBytes"),
                                  payload.integer<std::uint64_t>("peekBytes"));
}

}  // namespace corvane::json
