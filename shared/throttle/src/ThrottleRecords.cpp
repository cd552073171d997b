#include "corvane/shared/throttle/ThrottleRecords.hpp"

#include <algorithm>

namespace corvane {

bool ThrottlePlan::needsShaping() const {
  if (capBitsPerSecond && *capBitsPerSecond >= lowestShapedBitsPerSecond) return true;
  return std::ranges::any_of(targets, [](const ThrottleTarget& target) {
    return target.bitsPerSecond >= lowestShapedBitsPerSecond && !target.endpoints.empty();
  });
}

std::int64_t ThrottlePlan::appPipes() const {
  return std::ranges::count_if(targets, [](const ThrottleTarget& target) { return !target.endpoints.empty(); });
}

void ThrottleHelperStatus::update(const ThrottleHelperReply& reply) {
  const ThrottlePlan plan = reply.appliedPlan();
  shaping = plan.needsShaping();
  capBitsPerSecond = plan.capBitsPerSecond;
  appPipes = plan.appPipes();
  lastError = reply.ok ? std::nullopt : std::optional<std::string>(reply.message.value_or(""));
}

}  // namespace corvane

namespace corvane::json {

Value Codec<ThrottleEndpoint>::write(const ThrottleEndpoint& endpoint, DateForm) {
  Value v = Value::object();
  v["address"] = endpoint.address;
  if (endpoint.port) v["port"] = *endpoint.port;
  return v;
}

ThrottleEndpoint Codec<ThrottleEndpoint>::read(const Reader& r, DateForm) {
  return {r.string("address"), r.optionalInteger<std::uint16_t>("port")};
}

Value Codec<ThrottleTarget>::write(const ThrottleTarget& target, DateForm form) {
  Value v = Value::object();
  v["bitsPerSecond"] = target.bitsPerSecond;
  v["endpoints"] = writeRecords(target.endpoints, form);
  return v;
}

ThrottleTarget Codec<ThrottleTarget>::read(const Reader& r, DateForm form) {
  ThrottleTarget target;
  target.bitsPerSecond = r.integer<std::int64_t>("bitsPerSecond");
  target.endpoints = readRecords<ThrottleEndpoint>(r.array("endpoints"), r.describe("endpoints"), form);
  return target;
}

Value Codec<ThrottlePlan>::write(const ThrottlePlan& plan, DateForm form) {
  Value v = Value::object();
  if (plan.interface) v["interface"] = *plan.interface;
  if (plan.capBitsPerSecond) v["capBitsPerSecond"] = *plan.capBitsPerSecond;
  v["targets"] = writeRecords(plan.targets, form);
  return v;
}

ThrottlePlan Codec<ThrottlePlan>::read(const Reader& r, DateForm form) {
  ThrottlePlan plan;
  plan.interface = r.optionalString("interface");
  plan.capBitsPerSecond = r.optionalInteger<std::int64_t>("capBitsPerSecond");
  plan.targets = readRecords<ThrottleTarget>(r.array("targets"), r.describe("targets"), form);
  return plan;
}

Value Codec<ThrottleHelperState>::write(const ThrottleHelperState& state, DateForm form) {
  Value v = Value::object();
  v["plan"] = Codec<ThrottlePlan>::write(state.plan, form);
  return v;
}

ThrottleHelperState Codec<ThrottleHelperState>::read(const Reader& r, DateForm form) {
  return {Codec<ThrottlePlan>::read(r.object("plan"), form)};
}

Value Codec<ThrottleHelperReply>::write(const ThrottleHelperReply& reply, DateForm form) {
  Value v = Value::object();
  v["ok"] = reply.ok;
  if (reply.message) v["message"] = *reply.message;
  if (reply.applied) v["applied"] = Codec<ThrottlePlan>::write(*reply.applied, form);
  return v;
}

ThrottleHelperReply Codec<ThrottleHelperReply>::read(const Reader& r, DateForm form) {
  ThrottleHelperReply reply;
  reply.ok = r.boolean("ok");
  reply.message = r.optionalString("message");
  if (std::optional<Reader> applied = r.optionalObject("applied")) {
    reply.applied = Codec<ThrottlePlan>::read(*applied, form);
  }
  return reply;
}

Value Codec<ThrottleHelperStatus>::write(const ThrottleHelperStatus& status, DateForm) {
  Value v = Value::object();
  v["shaping"] = status.shaping;
  if (status.capBitsPerSecond) v["capBitsPerSecond"] = *status.capBitsPerSecond;
  v["appPipes"] = status.appPipes;
  v["version"] = status.version;
  if (status.lastError) v["lastError"] = *status.lastError;
  return v;
}

ThrottleHelperStatus Codec<ThrottleHelperStatus>::read(const Reader& r, DateForm) {
  ThrottleHelperStatus status;
  status.shaping = r.boolean("shaping");
  status.capBitsPerSecond = r.optionalInteger<std::int64_t>("capBitsPerSecond");
  status.appPipes = r.integer<std::int64_t>("appPipes");
  status.version = r.string("version");
  status.lastError = r.optionalString("lastError");
  return status;
}

}  // namespace corvane::json
