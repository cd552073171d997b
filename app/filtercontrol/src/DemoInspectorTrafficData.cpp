#include "corvane/app/filtercontrol/DemoInspectorTrafficData.hpp"

#include <QFile>
#include <QString>
#include <algorithm>

#include "corvane/app/filtercontrol/DemoCatalogue.hpp"
#include "corvane/app/filtercontrol/DemoInspectorTraffic.hpp"
#include "corvane/platform/Json.hpp"

namespace corvane {

namespace {

using Data = DemoInspectorTrafficData;
using json::Reader;
using json::Value;

[[noreturn]] void fail(const std::string& message) { throw json::DecodeFailure(message); }

Data::Range range(const Value& value, const std::string& name) {
  if (!value.is_array() || value.size() != 2 || !value[0].is_number() || !value[1].is_number()) {
    Reader::wrongType(name, "a pair of numbers", value);
  }
  Data::Range out{value[0].get<double>(), value[1].get<double>()};
  if (!(out.low <= out.high)) fail("The range \"" + name + "\" ends before it starts.");
  return out;
}

std::map<std::string, Data::Range> ranges(const Reader& r, std::string_view key) {
  std::map<std::string, Data::Range> out;
  const Reader inside = r.object(key);
  for (const auto& [name, value] : inside.value().items()) out[name] = range(value, inside.describe(name));
  return out;
}

Data::Endpoint endpoint(const Reader& r) {
  return {r.string("name"), r.string("address"), r.integer<std::uint16_t>("port")};
}

Data::Message message(const Reader& r) {
  Data::Message out;
  out.start = r.string("start");
  out.headers = json::readList(r.array("headers"), r.describe("headers"), [](const Value& v, const std::string& name) {
    if (!v.is_array() || v.size() != 2 || !v[0].is_string() || !v[1].is_string()) {
      Reader::wrongType(name, "a name and a value", v);
    }
    return std::pair{v[0].get<std::string>(), v[1].get<std::string>()};
  });
  out.body = r.string("body");
  out.length = r.boolean("length");
  out.gzip = r.optionalBoolean("gzip").value_or(false);
  return out;
}

std::map<std::string, std::string> texts(const Reader& r) {
  std::map<std::string, std::string> out;
  for (const auto& [name, value] : r.value().items()) {
    if (!value.is_string()) Reader::wrongType(r.describe(name), "a text", value);
    out[name] = value.get<std::string>();
  }
  return out;
}

Data::Frame frame(const Reader& r) {
  Data::Frame out;
  const std::string side = r.string("side");
  if (side == "client") {
    out.side = Data::Frame::Side::client;
  } else if (side == "server") {
    out.side = Data::Frame::Side::server;
  } else if (side == "echo") {
    out.side = Data::Frame::Side::echo;
  } else {
    fail("The value \"" + side + "\" of \"" + r.describe("side") + "\" is not one of client, server or echo.");
  }
  out.opcode = r.integer<std::uint8_t>("opcode");
  out.text = r.optionalString("text").value_or("");
  out.randomBytes = r.optionalInteger<int>("randomBytes").value_or(0);
  out.closeCode = r.optionalInteger<std::uint16_t>("closeCode");
  out.after = range(r.value().at("after"), r.describe("after"));
  if (out.side == Data::Frame::Side::echo) out.back = range(r.value().at("back"), r.describe("back"));
  return out;
}

// What each kind's session reads beyond its program: the rest is refused at reading, so a
// session never finds a field missing.
struct Needs {
  bool exchange = true;
  std::vector<std::string> ranges;
  std::vector<std::string> texts = {};
  std::vector<std::string> numbers = {};
  std::vector<std::string> rowFields = {};
  bool events = false;
  bool frames = false;
};

Needs needs(DemoInspectorTraffic::Kind kind) {
  using K = DemoInspectorTraffic::Kind;
  switch (kind) {
    case K::jsonGet:
      return {.ranges = {"number", "comments", "remaining", "wait", "receive"},
              .texts = {"item"},
              .numbers = {"firstID"},
              .rowFields = {"title", "label"}};
    case K::jsonPost: return {.ranges = {"count", "wait", "receive"}};
    case K::jsonCreated:
    case K::jsonNotFound:
    case K::jsonServerError:
      if (kind == K::jsonNotFound) return {.ranges = {"issue", "wait", "receive"}};
      return {.ranges = {"wait", "receive"}};
    case K::htmlPage:
      return {.ranges = {"age", "wait", "receive"},
              .texts = {"section", "sentence"},
              .numbers = {"sections", "sentences"},
              .rowFields = {"path", "title"}};
    case K::webSocket:
      return {.ranges = {"send", "upgrade"}, .texts = {"greeting"}, .numbers = {"linger"}, .frames = true};
    case K::anthropicStream:
    case K::openAIStream:
      return {.ranges = {"send", "first", "between", "last", "linger"},
              .texts = {"answer", "messageID"},
              .numbers = {"wordsPerDelta", "tokensPerDelta", "tokensBeyondDeltas", "promptTokens"},
              .events = true};
    case K::sealedBank:
      return {.exchange = false, .ranges = {"connected", "loads", "between", "sent", "received", "close"}};
    case K::deniedTracker: return {.exchange = false, .ranges = {"completed"}};
    case K::failedConnection: return {.exchange = false, .ranges = {"completed"}, .texts = {"failure"}};
    case K::rawCapture:
      return {.exchange = false,
              .ranges = {"hello", "serverAfter", "serverSize", "clientAfter", "clientSize", "lastAfter", "lastSize",
                         "end"}};
  }
  return {};
}

std::optional<std::size_t> programIndex(std::string_view name) {
  if (name == "curl") return demoProgram::curl;
  if (name == "firefox") return demoProgram::firefox;
  if (name == "vsCode") return demoProgram::vsCode;
  return std::nullopt;
}

template <class Map>
void require(const Map& map, const std::vector<std::string>& names, const std::string& where) {
  for (const std::string& name : names) {
    if (!map.contains(name)) fail("The demo traffic's \"" + where + "\" has no \"" + name + "\".");
  }
}

Data::Kind kindOf(const Reader& r, DemoInspectorTraffic::Kind which) {
  const std::string where = r.path();
  const Needs need = needs(which);
  Data::Kind out;
  out.program = r.string("program");
  const std::optional<std::size_t> index = programIndex(out.program);
  if (!index) fail("The program \"" + out.program + "\" of \"" + r.describe("program") + "\" is not the demo's.");
  out.programIndex = *index;
  if (which == DemoInspectorTraffic::Kind::rawCapture) {
    const Reader endpoints = r.object("endpoints");
    for (const auto& [name, value] : endpoints.value().items()) {
      out.endpoints[name] = endpoint(Reader(value, endpoints.describe(name)));
    }
    require(out.endpoints, {"redis", "postgres", "mysql", "mqtt", "unknown"}, r.describe("endpoints"));
  } else {
    out.endpoint = endpoint(r.object("endpoint"));
  }
  if (need.exchange) {
    out.request = message(r.object("request"));
    out.response = message(r.object("response"));
  }
  if (const auto inside = r.optionalObject("texts")) out.texts = texts(*inside);
  if (const auto inside = r.optionalObject("numbers")) {
    for (const auto& [name, value] : inside->value().items()) out.numbers[name] = inside->number(name);
  }
  out.ranges = ranges(r, "ranges");
  if (const Value* rows = r.optionalArray("rows")) {
    out.rows = json::readList(*rows, r.describe("rows"),
                              [](const Value& v, const std::string& name) { return texts(Reader(v, name)); });
  }
  if (const Value* events = r.optionalArray("events")) {
    out.events = json::readList(*events, r.describe("events"), [](const Value& v, const std::string& name) {
      const Reader event(v, name);
      return Data::Event{event.string("text"), event.optionalBoolean("perDelta").value_or(false)};
    });
  }
  if (const Value* frames = r.optionalArray("frames")) {
    out.frames = json::readList(*frames, r.describe("frames"),
                                [](const Value& v, const std::string& name) { return frame(Reader(v, name)); });
  }
  require(out.ranges, need.ranges, where + ".ranges");
  require(out.texts, need.texts, where + ".texts");
  require(out.numbers, need.numbers, where + ".numbers");
  if (!need.rowFields.empty()) {
    if (out.rows.empty()) fail("The demo traffic's \"" + where + "\" has no rows.");
    for (std::size_t i = 0; i < out.rows.size(); ++i) {
      require(out.rows[i], need.rowFields, where + ".rows[" + std::to_string(i) + "]");
    }
  }
  if (need.events && out.events.empty()) fail("The demo traffic's \"" + where + "\" has no events.");
  if (need.frames && out.frames.empty()) fail("The demo traffic's \"" + where + "\" has no frames.");
  return out;
}

}  // namespace

std::expected<DemoInspectorTrafficData, std::string> DemoInspectorTrafficData::read(std::string_view text) {
  json::Result<Value> parsed = json::parse(text);
  if (!parsed) return std::unexpected(parsed.error().message);
  json::Result<Data> data = json::decode([&] {
    const Reader r(*parsed);
    Data out;
    out.https = ranges(r, "https");
    require(out.https, {"connected", "handshake"}, "https");
    out.exchange = ranges(r, "exchange");
    require(out.exchange, {"send", "linger"}, "exchange");
    const Reader kinds = r.object("kinds");
    for (std::size_t k = 0; k < DemoInspectorTraffic::kindCount; ++k) {
      const auto kind = static_cast<DemoInspectorTraffic::Kind>(k);
      const std::string name(corvane::text(kind));
      out.kinds[name] = kindOf(kinds.object(name), kind);
    }
    return out;
  });
  if (!data) return std::unexpected(data.error().message);
  return std::move(*data);
}

const std::expected<DemoInspectorTrafficData, std::string>& DemoInspectorTrafficData::compiledIn() {
  static const std::expected<DemoInspectorTrafficData, std::string> data = [] {
    QFile file(QString::fromUtf8(resource.data(), static_cast<qsizetype>(resource.size())));
    if (!file.open(QIODevice::ReadOnly)) {
      return std::expected<DemoInspectorTrafficData, std::string>(
          std::unexpected("The demo traffic " + std::string(resource) + " is not in the program."));
    }
    const QByteArray bytes = file.readAll();
    return read(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
  }();
  return data;
}

std::string filled(std::string_view text, const std::vector<std::pair<std::string, std::string>>& values) {
  std::string out;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t open = text.find("${", at);
    const std::size_t close = open == std::string_view::npos ? open : text.find('}', open + 2);
    if (close == std::string_view::npos) break;
    out.append(text.substr(at, open - at));
    const std::string_view name = text.substr(open + 2, close - open - 2);
    const auto found = std::ranges::find_if(values, [&](const auto& value) { return value.first == name; });
    if (found != values.end()) {
      out += found->second;
    } else {
      out.append(text.substr(open, close + 1 - open));
    }
    at = close + 1;
  }
  out.append(text.substr(std::min(at, text.size())));
  return out;
}

}  // namespace corvane
