#include "corvane/shared/protocol/Frame.hpp"

#include <cmath>
#include <initializer_list>

namespace corvane {
namespace {

// nlohmann writes NaN and infinities as null, which would turn a bad value into "empty data" on
// the other side; refuse them instead. Iterative, so a deep value cannot exhaust the stack.
bool holdsNonFiniteNumber(const json::Value& root) {
  std::vector<const json::Value*> pending{&root};
  while (!pending.empty()) {
    const json::Value* v = pending.back();
    pending.pop_back();
    if (v->is_number_float() && !std::isfinite(v->get<double>())) return true;
    if (v->is_structured()) {
      for (const json::Value& child : *v) pending.push_back(&child);
    }
  }
  return false;
}

void requireOnlyKeys(const json::Reader& r, std::initializer_list<std::string_view> allowed, const char* kind) {
  for (const auto& item : r.value().items()) {
    bool known = false;
    for (std::string_view key : allowed) known = known || item.key() == key;
    if (!known) json::fail(std::string("The ") + kind + " has an unexpected key \"" + item.key() + "\".");
  }
}

std::string selector(const json::Reader& r, std::string_view key) {
  std::string text = r.string(key);
  if (text.empty()) json::fail("The value of \"" + r.describe(key) + "\" is empty.");
  return text;
}

std::vector<json::Value> arguments(const json::Reader& r) {
  const json::Value& args = r.array("args");
  return std::vector<json::Value>(args.begin(), args.end());
}

json::Value argumentArray(const std::vector<json::Value>& args) {
  json::Value array = json::Value::array();
  for (const json::Value& arg : args) array.push_back(arg);
  return array;
}

}  // namespace

json::Result<std::string> encodeFrame(const Frame& frame) {
  json::Value value = json::Codec<Frame>::write(frame, json::DateForm::referenceSeconds);
  if (holdsNonFiniteNumber(value)) {
    return std::unexpected(json::Error{"The message holds a number that JSON cannot carry."});
  }
  std::string text = json::write(value);
  if (text.size() > maxFrameBytes) {
    return std::unexpected(json::Error{"The message is larger than the 64 MiB a connection carries."});
  }
  return text;
}

json::Result<Frame> decodeFrame(std::string_view text) {
  if (text.size() > maxFrameBytes) {
    return std::unexpected(json::Error{"The message is larger than the 64 MiB a connection carries."});
  }
  json::Result<json::Value> value = json::parse(text);
  if (!value) return std::unexpected(value.error());
  return json::from<Frame>(*value);
}

}  // namespace corvane

namespace corvane::json {

Value Codec<Frame>::write(const Frame& frame, DateForm) {
  return std::visit(
      [](const auto& f) -> Value {
        using T = std::decay_t<decltype(f)>;
        Value v = Value::object();
        if constexpr (std::is_same_v<T, Frame::Request>) {
          v["id"] = f.id;
          v["method"] = f.method;
          v["args"] = argumentArray(f.args);
        } else if constexpr (std::is_same_v<T, Frame::Reply>) {
          v["id"] = f.id;
          v["reply"] = f.reply;
        } else if constexpr (std::is_same_v<T, Frame::Message>) {
          v["method"] = f.method;
          v["args"] = argumentArray(f.args);
        } else {
          v["event"] = f.event;
          v["args"] = argumentArray(f.args);
        }
        return v;
      },
      frame.value);
}

Frame Codec<Frame>::read(const Reader& r, DateForm) {
  const Value& object = r.value();
  // Presence, not value: a reply of null (empty data) is still a reply.
  const bool hasEvent = object.contains("event");
  const bool hasReply = object.contains("reply");
  const bool hasMethod = object.contains("method");
  const bool hasId = object.contains("id");

  if (hasEvent) {
    requireOnlyKeys(r, {"event", "args"}, "event");
    return Frame::event(selector(r, "event"), arguments(r));
  }
  if (hasReply) {
    requireOnlyKeys(r, {"id", "reply"}, "reply");
    return Frame::reply(r.integer<std::int64_t>("id"), object.at("reply"));
  }
  if (hasMethod && hasId) {
    requireOnlyKeys(r, {"id", "method", "args"}, "request");
    return Frame::request(r.integer<std::int64_t>("id"), selector(r, "method"), arguments(r));
  }
  if (hasMethod) {
    requireOnlyKeys(r, {"method", "args"}, "message");
    return Frame::message(selector(r, "method"), arguments(r));
  }
  fail("The message is neither a request, a reply nor an event.");
}

}  // namespace corvane::json
