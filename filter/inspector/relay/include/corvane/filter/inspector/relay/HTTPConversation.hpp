#pragma once
// The two byte streams of one plain or decrypted HTTP/1 connection turned into session records,
// one per request and response: each response pairs with the oldest request still waiting
// (pipelining), an accepted WebSocket upgrade and an event-stream body become stream sessions
// captured frame by frame, what is kept is bounded, and open exchanges end with a failure text when the
// connection closes or capture stops. Owned by one relay and used only on its queue; never reads
// or writes the network.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "corvane/filter/inspector/capture/HTTP1Parser.hpp"
#include "corvane/filter/inspector/capture/StreamCaptures.hpp"
#include "corvane/filter/inspector/relay/InspectedConnection.hpp"
#include "corvane/filter/inspector/relay/RawStreamRecorder.hpp"
#include "corvane/shared/inspector/InspectorSession.hpp"

namespace corvane {

class HTTPConversation {
 public:
  static constexpr std::int64_t bodyLimit = 1048576;
  static constexpr std::size_t waitingLimit = 128;
  static constexpr std::int64_t pendingLimit = 8388608;  // 8 MiB of open exchanges
  // Most bytes of the request in progress kept in case it is refused and recorded raw.
  static constexpr std::size_t refusedKeep = 65536;

  explicit HTTPConversation(InspectedConnection connection);

  // Each call returns snapshots of the sessions it changed, each once, in the order first touched.
  std::vector<InspectorSession> clientBytes(std::span<const std::uint8_t> data, Date now);
  std::vector<InspectorSession> serverBytes(std::span<const std::uint8_t> data, Date now);
  // Fails what is open with `failure` and captures nothing more on this connection.
  std::vector<InspectorSession> stopCapture(const std::string& failure, Date now);
  // The last call, when the relay ends the connection.
  std::vector<InspectorSession> finish(Date now, const std::optional<std::string>& failure);

  // What the conversation holds, for the extension-wide capture budget.
  std::int64_t capturedBytes() const;

  const InspectedConnection& connection() const { return connection_; }
  // The upstream became ready after the conversation was made: the first exchange counts from it.
  void setConnected(Date when) { connection_.connected = when; }
  bool isTracking() const { return isTracking_; }
  bool isUpgraded() const { return isUpgraded_; }
  std::size_t openExchanges() const { return exchanges_.size(); }
  std::int64_t pendingBytes() const { return pendingBytes_; }
  std::int64_t exchangeCount() const { return exchangeCount_; }

 private:
  struct EventStream {
    Uuid session;
    SSECapture capture;
  };
  struct WebSocketStream {
    Uuid session;
    WebSocketCapture capture;
  };
  // After a request the parser refused: the rest of the connection, both ways, as a raw capture,
  // so the log never shows a request the server may have framed otherwise.
  struct Unparsed {
    RawStreamRecorder recorder;
    std::string note;
  };

  // Both move what they keep out of the events they read: the events are the conversation's own.
  void requestHead(HTTP1Head& head, Date now, std::vector<Uuid>& touched);
  void handleResponseEvents(std::vector<HTTP1Event>& events, Date now, std::vector<Uuid>& touched);
  std::vector<InspectorSession> webSocketBytes(std::span<const std::uint8_t> data, bool fromServer, Date now);
  std::vector<Uuid> failAwaiting(const std::string& failure, Date now);
  void refuseRequest(HTTP1ParseError error, std::span<const std::uint8_t> data, std::int64_t begin, Date now,
                     std::vector<Uuid>& touched);
  InspectorSession unparsedSession(SessionPhase phase, Date now) const;
  std::vector<InspectorSession> settle(const std::vector<Uuid>& touched);
  void checkPending(std::vector<InspectorSession>& result, Date now);
  InspectorSession* exchange(const Uuid& id);

  InspectedConnection connection_;
  HTTP1Parser requests_;
  HTTP1Parser responses_;
  std::unordered_map<Uuid, InspectorSession> exchanges_;
  std::optional<Uuid> requestInProgress_;
  std::vector<Uuid> awaitingResponse_;
  std::int64_t exchangeCount_ = 0;
  bool isTracking_ = true;
  bool isUpgraded_ = false;
  std::optional<EventStream> sse_;
  std::optional<WebSocketStream> webSocket_;
  std::unordered_map<Uuid, std::int64_t> costs_;
  std::int64_t pendingBytes_ = 0;
  // The first bytes of the request in progress that came before the latest chunk, and how many
  // there were.
  std::vector<std::uint8_t> requestBytes_;
  std::int64_t requestCarried_ = 0;
  // Storage reused from chunk to chunk: each direction's events and the sessions a chunk touched.
  std::vector<HTTP1Event> requestEvents_;
  std::vector<HTTP1Event> responseEvents_;
  std::vector<Uuid> touched_;
  std::optional<Unparsed> unparsed_;
};

// The server name of a "Host" header value: a bracketed address without its brackets and port,
// else the text before the first ":"; nothing when none is left.
std::optional<std::string> serverNameFromHost(std::string_view host);

}  // namespace corvane
