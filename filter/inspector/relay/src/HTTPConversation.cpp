#include "corvane/filter/inspector/relay/HTTPConversation.hpp"

#include <algorithm>
#include <cctype>

namespace corvane {
namespace {

std::string upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// A snapshot already in `result` is replaced by its newer copy; others are appended.
void merge(std::vector<InspectorSession>& result, std::vector<InspectorSession> snapshots) {
  result = mergeSessions(snapshots, std::move(result));
}

std::optional<double> offset(const std::optional<Date>& moment, Date start) {
  if (!moment) return std::nullopt;
  return *moment - start;
}

// Pieces of `text` between `separator`s, empty ones left out.
std::vector<std::string_view> pieces(std::string_view text, char separator) {
  std::vector<std::string_view> out;
  while (!text.empty()) {
    const std::size_t at = text.find(separator);
    const std::string_view piece = text.substr(0, at);
    if (!piece.empty()) out.push_back(piece);
    if (at == std::string_view::npos) break;
    text.remove_prefix(at + 1);
  }
  return out;
}

}  // namespace

std::optional<std::string> serverNameFromHost(std::string_view host) {
  std::string_view name;
  if (host.starts_with('[')) {
    const std::vector<std::string_view> parts = pieces(host, ']');
    if (parts.empty()) return std::nullopt;
    name = parts.front();
    if (name.starts_with('[')) name.remove_prefix(1);
  } else {
    const std::vector<std::string_view> parts = pieces(host, ':');
    if (parts.empty()) return std::nullopt;
    name = parts.front();
  }
  if (name.empty()) return std::nullopt;
  return std::string(name);
}

HTTPConversation::HTTPConversation(InspectedConnection connection)
    : connection_(std::move(connection)),
      requests_(HTTP1Kind::request, bodyLimit),
      responses_(HTTP1Kind::response, bodyLimit) {
  // Sessions take each head from its head event; the messages need not copy it again.
  requests_.messagesKeepHead = false;
  responses_.messagesKeepHead = false;
}

InspectorSession* HTTPConversation::exchange(const Uuid& id) {
  auto found = exchanges_.find(id);
  return found == exchanges_.end() ? nullptr : &found->second;
}

std::vector<InspectorSession> HTTPConversation::clientBytes(std::span<const std::uint8_t> data, Date now) {
  if (isUpgraded_ && webSocket_) return webSocketBytes(data, false, now);
  if (unparsed_) {
    if (data.empty()) return {};
    unparsed_->recorder.recordSent(data, now);
    return {unparsedSession(SessionPhase::open, now)};
  }
  if (!isTracking_ || data.empty()) return {};
  // The events' storage and the touched list are the conversation's own, kept from chunk to chunk.
  std::vector<HTTP1Event>& events = requestEvents_;
  events.clear();
  requests_.feed(data, events);
  std::vector<Uuid>& touched = touched_;
  touched.clear();
  // Where the request in progress began, counted from the start of `data` (negative: earlier).
  std::int64_t begin = -requestCarried_;
  bool refused = false;
  for (HTTP1Event& event : events) {
    if (!isTracking_) break;
    switch (event.kind) {
      case HTTP1Event::Case::head:
        if (event.head().start.request()) requestHead(std::get<HTTP1Head>(event.payload), now, touched);
        break;
      case HTTP1Event::Case::message:
        begin += event.message().wireBytes;
        if (requestInProgress_) {
          if (InspectorSession* session = exchange(*requestInProgress_)) {
            HTTP1Message& message = std::get<HTTP1Message>(event.payload);
            // The event is the conversation's own: its body moves into the session.
            session->request->body = std::move(message.body);
            session->bytesSent = message.wireBytes;
            session->timing.requestSent = now - session->started;
            touched.push_back(session->id);
            requestInProgress_.reset();
          }
        }
        break;
      case HTTP1Event::Case::failed:
        refuseRequest(event.error(), data, begin, now, touched);
        refused = true;
        break;
      default: break;
    }
  }
  if (!refused) {
    // Keeps the start of the request in progress for the raw record, should it be refused later.
    const std::size_t from =
        static_cast<std::size_t>(std::clamp<std::int64_t>(begin, 0, static_cast<std::int64_t>(data.size())));
    if (begin >= 0) requestBytes_.clear();
    const std::size_t room = refusedKeep > requestBytes_.size() ? refusedKeep - requestBytes_.size() : 0;
    const std::size_t kept = std::min(room, data.size() - from);
    requestBytes_.insert(requestBytes_.end(), data.begin() + static_cast<std::ptrdiff_t>(from),
                         data.begin() + static_cast<std::ptrdiff_t>(from + kept));
    requestCarried_ = (begin >= 0 ? 0 : requestCarried_) + static_cast<std::int64_t>(data.size() - from);
  }
  std::vector<InspectorSession> result = settle(touched);
  if (unparsed_) result.push_back(unparsedSession(SessionPhase::open, now));
  checkPending(result, now);
  return result;
}

void HTTPConversation::refuseRequest(HTTP1ParseError error, std::span<const std::uint8_t> data, std::int64_t begin,
                                     Date now, std::vector<Uuid>& touched) {
  // The refused request's own session, when its head was read, becomes the raw record: the
  // server may never have seen that request.
  Uuid id = Uuid::random();
  if (requestInProgress_) {
    id = *requestInProgress_;
    if (auto cost = costs_.find(id); cost != costs_.end()) {
      pendingBytes_ -= cost->second;
      costs_.erase(cost);
    }
    exchanges_.erase(id);
    std::erase(awaitingResponse_, id);
    std::erase(touched, id);
    requestInProgress_.reset();
  }
  const std::vector<Uuid> failed = failAwaiting("unparsable request (" + std::string(text(error)) + ")", now);
  touched.insert(touched.end(), failed.begin(), failed.end());

  InspectedConnection connection = connection_;
  connection.id = id;
  Unparsed unparsed{RawStreamRecorder(std::move(connection)),
                    "The request was not read as HTTP: " + std::string(description(error)) +
                        " Its bytes were passed on unchanged and are kept raw."};
  std::vector<std::uint8_t> refused;
  if (begin < 0) refused = requestBytes_;
  const std::size_t from =
      static_cast<std::size_t>(std::clamp<std::int64_t>(begin, 0, static_cast<std::int64_t>(data.size())));
  refused.insert(refused.end(), data.begin() + static_cast<std::ptrdiff_t>(from), data.end());
  unparsed.recorder.recordSent(refused, now);
  unparsed_ = std::move(unparsed);
  requestBytes_.clear();
  requestCarried_ = 0;
}

InspectorSession HTTPConversation::unparsedSession(SessionPhase phase, Date now) const {
  InspectorSession session = unparsed_->recorder.session(phase, std::nullopt, now);
  session.connectionID = connection_.id;
  session.streamNote = unparsed_->note;
  if (phase == SessionPhase::failed) session.failure = unparsed_->note;
  return session;
}

void HTTPConversation::requestHead(HTTP1Head& head, Date now, std::vector<Uuid>& touched) {
  if (awaitingResponse_.size() >= waitingLimit) {
    const std::vector<Uuid> failed = failAwaiting("more than 128 requests without a response, capture stopped", now);
    touched.insert(touched.end(), failed.begin(), failed.end());
    return;
  }
  HTTP1Head::StartLine::Request& line = std::get<HTTP1Head::StartLine::Request>(head.start.line);
  ++exchangeCount_;
  InspectorSession session;
  session.id = Uuid::random();
  session.sequence = exchangeCount_;
  if (exchangeCount_ == 1) {
    session.started = connection_.opened;
    session.timing.connected = offset(connection_.connected, connection_.opened);
    session.timing.tlsEstablished = offset(connection_.tlsEstablished, connection_.opened);
  } else {
    session.started = now;
  }
  session.app = connection_.app;
  session.pid = connection_.pid;
  session.remote = connection_.remote;
  session.serverName = connection_.serverName;
  if (!session.serverName) {
    if (std::optional<std::string> host = head.firstValue("Host")) session.serverName = serverNameFromHost(*host);
  }
  session.proto = SessionProtocol::http1;
  session.disposition = SessionDisposition::inspected();
  session.phase = SessionPhase::open;
  // The response parser needs each request's method (a HEAD answer has no body); past 127 queued,
  // the pairing is given up rather than let the queue grow.
  if (responses_.methods.size() > waitingLimit - 1) {
    responses_.state = HTTP1Parser::State::of(HTTP1Parser::State::Case::failed);
    responses_.line.clear();
    responses_.methods.clear();
  } else {
    responses_.methods.push_back(upper(line.method));
  }
  // The head event is the conversation's own: its start line and headers move into the session.
  session.request = HTTPRequestRecord{std::move(line.method), std::move(line.target), std::move(line.version),
                                      std::move(head.headers), CapturedBody{}};
  session.connectionID = connection_.id;
  session.scheme = connection_.isTLS ? "https" : "http";
  const Uuid id = session.id;
  exchanges_.emplace(id, std::move(session));
  requestInProgress_ = id;
  awaitingResponse_.push_back(id);
  touched.push_back(id);
}

std::vector<InspectorSession> HTTPConversation::serverBytes(std::span<const std::uint8_t> data, Date now) {
  if (isUpgraded_ && webSocket_) return webSocketBytes(data, true, now);
  if (unparsed_) {
    if (data.empty()) return {};
    unparsed_->recorder.recordReceived(data, now);
    return {unparsedSession(SessionPhase::open, now)};
  }
  if (!isTracking_ || data.empty()) return {};
  std::vector<Uuid>& touched = touched_;
  touched.clear();
  if (!awaitingResponse_.empty()) {
    if (InspectorSession* first = exchange(awaitingResponse_.front()); first && !first->timing.firstResponseByte) {
      first->timing.firstResponseByte = now - first->started;
      touched.push_back(first->id);
    }
  }
  responseEvents_.clear();
  responses_.feed(data, responseEvents_);
  handleResponseEvents(responseEvents_, now, touched);
  std::vector<InspectorSession> result = settle(touched);
  checkPending(result, now);
  if (isUpgraded_ && webSocket_) {
    std::vector<std::uint8_t> rest = std::move(responses_.remainder);
    responses_.remainder.clear();
    if (!rest.empty()) merge(result, webSocketBytes(rest, true, now));
  }
  return result;
}

void HTTPConversation::handleResponseEvents(std::vector<HTTP1Event>& events, Date now, std::vector<Uuid>& touched) {
  for (HTTP1Event& event : events) {
    switch (event.kind) {
      case HTTP1Event::Case::head: {
        HTTP1Head& head = std::get<HTTP1Head>(event.payload);
        HTTP1Head::StartLine::Response* line = std::get_if<HTTP1Head::StartLine::Response>(&head.start.line);
        if (!line) break;
        InspectorSession* session = awaitingResponse_.empty() ? nullptr : exchange(awaitingResponse_.front());
        if (!session) {
          const std::vector<Uuid> failed = failAwaiting("response without a request", now);
          touched.insert(touched.end(), failed.begin(), failed.end());
          break;
        }
        const bool eventStream = head.isEventStream();
        // The head event is the conversation's own: its reason and headers move into the session.
        session->response =
            HTTPResponseRecord{line->status, std::move(line->reason), std::move(head.headers), CapturedBody{}};
        if (!session->timing.firstResponseByte) session->timing.firstResponseByte = now - session->started;
        if (eventStream) {
          session->proto = SessionProtocol::serverSentEvents;
          session->frameCount = 0;
          session->frames = std::vector<StreamFrame>{};
          sse_.emplace(EventStream{session->id, SSECapture(session->id)});
        }
        touched.push_back(session->id);
        break;
      }
      case HTTP1Event::Case::message: {
        InspectorSession* session = awaitingResponse_.empty() ? nullptr : exchange(awaitingResponse_.front());
        if (!session) break;
        awaitingResponse_.erase(awaitingResponse_.begin());
        HTTP1Message& message = std::get<HTTP1Message>(event.payload);
        if (session->response) session->response->body = std::move(message.body);
        session->bytesReceived = message.wireBytes;
        session->timing.completed = now - session->started;
        if (message.isComplete) {
          session->phase = SessionPhase::complete;
        } else {
          session->phase = SessionPhase::failed;
          session->failure = "connection closed during the response";
        }
        if (sse_ && sse_->session == session->id) sse_.reset();
        bool acceptedWebSocket = false;
        if (session->response && session->response->status == 101 && session->request) {
          const std::vector<std::string> upgrades = HTTPHeader::tokens("Upgrade", session->request->headers);
          acceptedWebSocket = std::find(upgrades.begin(), upgrades.end(), "websocket") != upgrades.end();
        }
        if (acceptedWebSocket) {
          session->proto = SessionProtocol::webSocket;
          session->phase = SessionPhase::open;
          session->timing.completed.reset();
          session->frames = std::vector<StreamFrame>{};
          webSocket_.reset();
          webSocket_.emplace(WebSocketStream{session->id, WebSocketCapture(session->id, session->response->headers)});
          session->streamNote = webSocket_->capture.streamNote();
        }
        if (requestInProgress_ == session->id) requestInProgress_.reset();
        touched.push_back(session->id);
        break;
      }
      case HTTP1Event::Case::bodyData:
        if (sse_) {
          if (InspectorSession* session = exchange(sse_->session)) {
            const std::vector<std::uint8_t>& data = event.data();
            session->bytesReceived += static_cast<std::int64_t>(data.size());
            sse_->capture.ingest(data, *session, now);
            touched.push_back(session->id);
          }
        }
        break;
      case HTTP1Event::Case::failed: {
        const std::vector<Uuid> failed =
            failAwaiting("unparsable response (" + std::string(text(event.error())) + ")", now);
        touched.insert(touched.end(), failed.begin(), failed.end());
        break;
      }
      case HTTP1Event::Case::upgraded:
        isUpgraded_ = true;
        isTracking_ = false;
        break;
      case HTTP1Event::Case::interim: break;
    }
  }
}

std::vector<InspectorSession> HTTPConversation::webSocketBytes(std::span<const std::uint8_t> data, bool fromServer,
                                                               Date now) {
  if (data.empty() || !webSocket_) return {};
  InspectorSession* session = exchange(webSocket_->session);
  if (!session) return {};
  const FrameDirection direction = fromServer ? FrameDirection::received : FrameDirection::sent;
  if (!webSocket_->capture.ingest(data, direction, *session, now)) return {};
  return {*session};
}

std::vector<Uuid> HTTPConversation::failAwaiting(const std::string& failure, Date now) {
  isTracking_ = false;
  std::vector<Uuid> failed;
  for (const Uuid& id : awaitingResponse_) {
    InspectorSession* session = exchange(id);
    if (!session || session->phase != SessionPhase::open) continue;
    session->phase = SessionPhase::failed;
    session->failure = failure;
    session->timing.completed = now - session->started;
    failed.push_back(id);
  }
  return failed;
}

std::vector<InspectorSession> HTTPConversation::settle(const std::vector<Uuid>& touched) {
  std::vector<InspectorSession> snapshots;
  snapshots.reserve(touched.size());
  for (auto at = touched.begin(); at != touched.end(); ++at) {
    const Uuid& id = *at;
    // Each session once, in the order first touched.
    if (std::find(touched.begin(), at, id) != at) continue;
    auto found = exchanges_.find(id);
    if (found == exchanges_.end()) continue;
    auto cost = costs_.find(id);
    if (cost != costs_.end()) pendingBytes_ -= cost->second;
    if (found->second.phase == SessionPhase::open) {
      snapshots.push_back(found->second);
      const std::int64_t size = found->second.approximateSize();
      costs_[id] = size;
      pendingBytes_ += size;
    } else {
      // A finished exchange leaves the conversation: its snapshot is the session itself.
      snapshots.push_back(std::move(found->second));
      if (cost != costs_.end()) costs_.erase(cost);
      exchanges_.erase(found);
      std::erase(awaitingResponse_, id);
      if (requestInProgress_ == id) requestInProgress_.reset();
    }
  }
  return snapshots;
}

void HTTPConversation::checkPending(std::vector<InspectorSession>& result, Date now) {
  if (!isTracking_ || pendingBytes_ <= pendingLimit) return;
  merge(result, settle(failAwaiting("capture memory for this connection used up, capture stopped", now)));
}

std::vector<InspectorSession> HTTPConversation::stopCapture(const std::string& failure, Date now) {
  std::vector<Uuid> touched = failAwaiting(failure, now);
  if (webSocket_) {
    if (InspectorSession* session = exchange(webSocket_->session); session && session->phase == SessionPhase::open) {
      session->phase = SessionPhase::failed;
      session->failure = failure;
      session->timing.completed = now - session->started;
      touched.push_back(session->id);
    }
  }
  std::vector<InspectorSession> result = settle(touched);
  if (unparsed_) {
    InspectorSession last = unparsedSession(SessionPhase::failed, now);
    last.failure = failure;
    result.push_back(std::move(last));
    unparsed_.reset();
  }
  webSocket_.reset();
  sse_.reset();
  isUpgraded_ = false;
  exchanges_.clear();
  awaitingResponse_.clear();
  costs_.clear();
  requestInProgress_.reset();
  pendingBytes_ = 0;
  requests_ = HTTP1Parser(HTTP1Kind::request, 0);
  responses_ = HTTP1Parser(HTTP1Kind::response, 0);
  return result;
}

std::vector<InspectorSession> HTTPConversation::finish(Date now, const std::optional<std::string>& failure) {
  std::vector<Uuid> touched;
  if (isTracking_) {
    using S = HTTP1Parser::State::Case;
    const S state = responses_.state.kind;
    if (state != S::head && state != S::upgraded && state != S::failed) {
      std::vector<HTTP1Event> events;
      responses_.finishMessage(state == S::untilClose, events);
      handleResponseEvents(events, now, touched);
    }
  }
  isTracking_ = false;
  if (webSocket_) {
    if (InspectorSession* session = exchange(webSocket_->session); session && session->phase == SessionPhase::open) {
      session->phase = SessionPhase::complete;
      session->timing.completed = now - session->started;
      if (failure && !webSocket_->capture.closeSeen()) session->failure = *failure;
      touched.push_back(session->id);
    }
  }
  webSocket_.reset();
  sse_.reset();
  for (const Uuid& id : awaitingResponse_) {
    InspectorSession* session = exchange(id);
    if (!session || session->phase != SessionPhase::open) continue;
    session->phase = SessionPhase::failed;
    session->failure = failure ? *failure
                               : (session->response ? "connection closed during the response"
                                                    : "connection closed before the response");
    session->timing.completed = now - session->started;
    touched.push_back(id);
  }
  std::vector<InspectorSession> result = settle(touched);
  if (unparsed_) {
    result.push_back(unparsedSession(SessionPhase::failed, now));
    unparsed_.reset();
  }
  exchanges_.clear();
  awaitingResponse_.clear();
  costs_.clear();
  requestInProgress_.reset();
  pendingBytes_ = 0;
  return result;
}

std::int64_t HTTPConversation::capturedBytes() const {
  std::int64_t total = pendingBytes_ + requests_.retainedBytes() + responses_.retainedBytes();
  if (sse_) total += sse_->capture.buffer().bytes() + static_cast<std::int64_t>(sse_->capture.parser().pendingBytes());
  if (webSocket_) total += webSocket_->capture.buffer().bytes();
  if (unparsed_) total += unparsed_->recorder.capture.capturedSent + unparsed_->recorder.capture.capturedReceived;
  total += static_cast<std::int64_t>(requestBytes_.size());
  return total;
}

}  // namespace corvane
