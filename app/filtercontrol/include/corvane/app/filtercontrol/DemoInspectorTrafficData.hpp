#pragma once
// What each kind of demo Inspector session says: its program, its server, its request and answer
// (start lines, headers, bodies with ${name} fields the traffic fills in), its stream events and
// frames, and the ranges its moments and numbers are drawn from. The data lives in the program's
// resources; DemoInspectorTraffic keeps the mechanics (gzip, chunking, WebSocket framing, dates,
// the draws) and reads this once.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace corvane {

struct DemoInspectorTrafficData {
  // Where the program keeps it.
  static constexpr std::string_view resource = ":/corvane/demo/inspector-traffic.json";

  struct Range {
    double low = 0;
    double high = 0;
  };
  struct Endpoint {
    std::string name;
    std::string address;
    std::uint16_t port = 443;
  };
  struct Message {
    std::string start;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    // A Content-Length for the body; the body sent gzip.
    bool length = false;
    bool gzip = false;
  };
  struct Event {
    std::string text;
    // Repeated once for each delta of the answer, in place.
    bool perDelta = false;
  };
  struct Frame {
    enum class Side : std::uint8_t { client, server, echo };
    Side side = Side::client;
    std::uint8_t opcode = 1;
    std::string text;
    // A payload of this many drawn bytes instead of `text`.
    int randomBytes = 0;
    // A close frame's status code, before `text` as its reason.
    std::optional<std::uint16_t> closeCode;
    // When it goes, after the step before; for an echo, when the answer comes back.
    Range after;
    Range back;
  };
  struct Kind {
    // The demo catalogue's program (curl, firefox or vsCode), as its index there.
    std::string program;
    std::size_t programIndex = 0;
    Endpoint endpoint;
    std::optional<Message> request;
    std::optional<Message> response;
    // Templates of a list's item, a page's section and sentence, a stream's message id.
    std::map<std::string, std::string> texts;
    std::vector<std::map<std::string, std::string>> rows;
    std::vector<Event> events;
    std::vector<Frame> frames;
    std::map<std::string, Endpoint> endpoints;
    std::map<std::string, double> numbers;
    std::map<std::string, Range> ranges;

    // A field the traffic reads; read() has checked each one it needs is there.
    const Range& range(const std::string& name) const { return ranges.at(name); }
    double number(const std::string& name) const { return numbers.at(name); }
    const std::string& text(const std::string& name) const { return texts.at(name); }
  };

  // Every HTTPS connection's connect and handshake times; every request's send and linger.
  std::map<std::string, Range> https;
  std::map<std::string, Range> exchange;
  // By the kind's name (text(DemoInspectorTraffic::Kind)); every kind is there.
  std::map<std::string, Kind> kinds;

  // The data of `json`, checked whole: every kind with every field its session needs; else what
  // is wrong, naming the field.
  static std::expected<DemoInspectorTrafficData, std::string> read(std::string_view json);
  // The program's own, read once.
  static const std::expected<DemoInspectorTrafficData, std::string>& compiledIn();
};

// Each ${name} of `text` replaced by the value of `name`; other text as it stands.
std::string filled(std::string_view text, const std::vector<std::pair<std::string, std::string>>& values);

}  // namespace corvane
