#pragma once
// What an HTTP conversation hands a stream to once an exchange turns into one: the body of a
// server-sent-event response, or both directions after an accepted WebSocket upgrade. The
// captures themselves (event parsing, WebSocket framing and inflation) are made by the factory
// the relay gives the conversation.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "corvane/shared/inspector/InspectorSession.hpp"
#include "corvane/shared/records/HTTPHeader.hpp"
#include "corvane/platform/Date.hpp"
#include "corvane/platform/Uuid.hpp"

namespace corvane {

class SessionStreamCapture {
 public:
  virtual ~SessionStreamCapture() = default;
  // Takes the next bytes of one direction into `session` (frames, and for a WebSocket the byte
  // counts and the stream note); whether anything visible changed.
  virtual bool ingest(std::span<const std::uint8_t> bytes, bool fromServer, InspectorSession& session, Date at) = 0;
  // The bytes it holds: its frame buffer and its parsers' buffers.
  virtual std::int64_t retainedBytes() const = 0;
  // A WebSocket close frame went past.
  virtual bool closeSeen() const = 0;
  // What the capture has to say about the stream (compression, parsing problems), if anything.
  virtual std::optional<std::string> streamNote() const = 0;
};

using SessionStreamCapturePtr = std::unique_ptr<SessionStreamCapture>;

struct SessionStreamCaptures {
  // For the session whose response is an event stream; none leaves the events uncaptured.
  std::function<SessionStreamCapturePtr(const Uuid& session)> serverSentEvents;
  // For the session whose upgrade to WebSocket the server accepted, with the response's headers
  // (its "Sec-WebSocket-Extensions" say whether messages are compressed); none leaves the rest of
  // the connection uncaptured.
  std::function<SessionStreamCapturePtr(const Uuid& session, const std::vector<HTTPHeader>& responseHeaders)> webSocket;
};

}  // namespace corvane
