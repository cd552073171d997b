// The rule relay's response side: a response streams to the program as it arrives unless a rule
// needs its body; then it is held whole (within the reader's limit and the capture budget),
// rewritten, perhaps held at a breakpoint, written out again, and the connection goes on, passes
// through after an upgrade, or ends.

#include "corvane/filter/inspector/relay/InspectorRuleRelay.hpp"

namespace corvane {

void InspectorRuleRelay::readResponse(std::string method, bool needsBody, bool pauseResponse) {
  if (life_.finished() || !upstream_) return;
  responses_.discardsBody = !needsBody;
  const auto step = responses_.next(method, false);
  using Case = HTTP1MessageReader::Step::Case;
  switch (step.kind) {
    case Case::message: return deliverResponse(step.message(), method, needsBody, pauseResponse, false);
    case Case::interim: return readResponse(std::move(method), needsBody, pauseResponse);
    case Case::needMore: break;
    case Case::expectsContinue:
    case Case::failed: {
      Bytes taken = responses_.bytes;
      responses_.consume(static_cast<std::int64_t>(taken.size()));
      updateBudget();
      log_.info("unframeable response under rules, closing the connection");
      return endWithRawBytes(std::move(taken), needsBody);
    }
    case Case::tooLarge: return deliverUnchanged(method);
  }
  if (upstream_->closed) {
    // The server has ended its side.
    if (!responses_.bytes.empty() || responses_.current) {
      const auto last = responses_.next(method, true);
      if (last.kind == Case::message) return deliverResponse(last.message(), method, needsBody, pauseResponse, true);
    }
    Bytes taken = responses_.bytes;
    responses_.consume(static_cast<std::int64_t>(taken.size()));
    return endWithRawBytes(std::move(taken), needsBody);
  }
  std::weak_ptr<InspectorRuleRelay> weak = weak_from_this();
  upstream_->pipe->read([weak, method = std::move(method), needsBody, pauseResponse](
                            std::optional<Bytes> bytes, std::optional<NetworkError> error) mutable {
    const auto self = weak.lock();
    if (!self || self->life_.finished()) return;
    if (error) return self->finish("server connection failed (" + error->description + ")");
    if (!bytes) {
      if (self->upstream_) self->upstream_->closed = true;
      return self->readResponse(std::move(method), needsBody, pauseResponse);
    }
    self->responses_.bytes.insert(self->responses_.bytes.end(), bytes->begin(), bytes->end());
    if (!needsBody) {
      if (self->hooks_.server) self->hooks_.server(*bytes);
      InspectorRuleRelay* relay = self.get();
      return self->pacedWriteToApp(std::move(*bytes), [relay, method = std::move(method), pauseResponse]() mutable {
        relay->readResponse(std::move(method), false, pauseResponse);
      });
    }
    if (!self->updateBudget()) return self->deliverUnchanged(method);
    self->readResponse(std::move(method), needsBody, pauseResponse);
  });
}

// The end of a response that cannot be framed: held bytes go to the program raw (streamed ones
// are already there), then the connection ends.
void InspectorRuleRelay::endWithRawBytes(Bytes bytes, bool deliver) {
  auto answered = [this] { end(Ending::answered); };
  if (!deliver || bytes.empty()) return answered();
  if (hooks_.server) hooks_.server(bytes);
  writeUnpaced(std::move(bytes), answered);
}

void InspectorRuleRelay::deliverResponse(const HTTP1MessageReader::Message& message, const std::string& method,
                                         bool needsBody, bool pauseResponse, bool atEnd) {
  if (!needsBody) {
    responses_.consume(static_cast<std::int64_t>(responses_.bytes.size()));
    updateBudget();
    bool close = atEnd;
    if (!close) {
      if (const auto response = RuleResponse::from(message.head, {})) close = response->wantsClose();
    }
    return afterResponse(message.upgrades, close);
  }
  updateBudget();
  auto response = RuleResponse::from(message.head, message.body);
  if (!response || !exchange_) {
    if (hooks_.server) hooks_.server(message.raw);
    return writeUnpaced(message.raw, [this, upgrades = message.upgrades] {
      if (upgrades) return passThrough();
      if (upstream_) upstream_->closed = true;
      end(Ending::answered);
    });
  }
  for (const auto& refusal : applyRewrites(exchange_->plan.responseOps, response->headers, response->body))
    log_.info("response rewrite refused under rules for " + programName() + ": " + refusal);
  if (pauseResponse && exchange_->plan.pause && !message.upgrades)
    return holdResponse(HeldResponse{*response, message, method, atEnd});
  Bytes bytes = message.upgrades ? message.raw : response->serialized(method);
  if (hooks_.server) hooks_.server(bytes);
  const bool close = atEnd || response->wantsClose();
  pacedWriteToApp(std::move(bytes), [this, upgrades = message.upgrades, close] { afterResponse(upgrades, close); });
}

void InspectorRuleRelay::deliverUnchanged(const std::string& method) {
  Bytes taken = responses_.drainUnchanged();
  updateBudget();
  log_.info("response too large for response rules, delivered unchanged");
  if (taken.empty()) return readResponse(method, false, false);
  if (hooks_.server) hooks_.server(taken);
  pacedWriteToApp(std::move(taken), [this, method] { readResponse(method, false, false); });
}

void InspectorRuleRelay::afterResponse(bool upgrades, bool close) {
  if (life_.finished()) return;
  if (upgrades) return passThrough();
  if (close) {
    if (upstream_) upstream_->closed = true;
    return end(Ending::answered);
  }
  if (!exchange_ || !exchange_->request.wantsClose()) return readRequest();
  end(Ending::answered);
}

}  // namespace corvane
