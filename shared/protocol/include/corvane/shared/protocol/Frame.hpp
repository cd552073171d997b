#pragma once
// One IPC frame as its JSON object: a request, the reply to it, a one-way message to the server
// or an event to the client.
//   request  {"id": n, "method": "registerWithReply:", "args": [...]}
//   reply    {"id": n, "reply": value}
//   message  {"method": "respondToPrompt:decision:", "args": [...]}
//   event    {"event": "flowEvent:", "args": [value]}
// Decoding is strict: a frame holds exactly the keys of its kind, and the frame's text must not
// exceed maxFrameBytes.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "corvane/platform/Json.hpp"
#include "corvane/platform/linux/IpcFrame.hpp"

namespace corvane {

// The largest frame a connection accepts or sends, counted as the JSON text without its length
// prefix. A larger one ends that connection.
// The transport's own cap: one frame is one IPC message.
inline constexpr std::size_t maxFrameBytes = ipcMaxFrameBytes;

struct Frame {
  struct Request {
    std::int64_t id = 0;
    std::string method;
    std::vector<json::Value> args;
    bool operator==(const Request&) const = default;
  };
  struct Reply {
    std::int64_t id = 0;
    json::Value reply;  // null stands for empty data
    bool operator==(const Reply&) const = default;
  };
  struct Message {
    std::string method;
    std::vector<json::Value> args;
    bool operator==(const Message&) const = default;
  };
  struct Event {
    std::string event;
    std::vector<json::Value> args;
    bool operator==(const Event&) const = default;
  };

  std::variant<Request, Reply, Message, Event> value;

  static Frame request(std::int64_t id, std::string method, std::vector<json::Value> args = {}) {
    return {Request{id, std::move(method), std::move(args)}};
  }
  static Frame reply(std::int64_t id, json::Value reply) { return {Reply{id, std::move(reply)}}; }
  static Frame message(std::string method, std::vector<json::Value> args = {}) {
    return {Message{std::move(method), std::move(args)}};
  }
  static Frame event(std::string event, std::vector<json::Value> args = {}) {
    return {Event{std::move(event), std::move(args)}};
  }

  template <class T>
  const T* as() const {
    return std::get_if<T>(&value);
  }

  bool operator==(const Frame&) const = default;
};

// The frame's compact JSON text. Fails for a value JSON cannot hold (NaN, infinity) and for a
// text longer than maxFrameBytes.
json::Result<std::string> encodeFrame(const Frame& frame);

// A frame from outside input; never throws.
json::Result<Frame> decodeFrame(std::string_view text);

}  // namespace corvane

template <>
struct corvane::json::Codec<corvane::Frame> {
  static Value write(const Frame& frame, DateForm form);
  static Frame read(const Reader& reader, DateForm form);
};
