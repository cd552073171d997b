#include "ComposerSends.hpp"

#include "corvane/app/inspector/composer/ComposerChecks.hpp"
#include "corvane/app/inspector/composer/ComposerStorage.hpp"
#include "corvane/app/inspector/composer/PreparedRequest.hpp"

namespace corvane {
namespace {

ComposerRunOutcome failedOutcome(std::string error) {
  ComposerRunOutcome outcome;
  outcome.error = std::move(error);
  return outcome;
}

// Preparation, the exchange and the checks of one send, on its worker; touches no store.
ComposerRunOutcome runSend(const ComposerRequest& request, const VariableResolver& resolver,
                           const ComposerSecrets& secrets, ComposerTransport& transport,
                           const ComposerTransport::EventCallback& onEvent, ComposerCancel* cancel) {
  auto prepared = PreparedRequest::prepare(request, resolver, secrets, true);
  if (!prepared) return failedOutcome(prepared.error().description());
  ComposerRunOutcome outcome;
  auto response = transport.send(*prepared, request.options, onEvent, cancel);
  outcome.prepared = std::move(*prepared);
  if (!response) {
    outcome.error = response.error().kind == ComposerTransportError::Kind::cancelled ? std::string("Cancelled")
                                                                                     : response.error().description;
    return outcome;
  }
  for (const ComposerCheck& check : request.checks) {
    if (check.enabled) outcome.checks.push_back(evaluateCheck(check, *response, resolver));
  }
  outcome.saved = evaluateExtractions(request.extractions, *response);
  outcome.response = std::move(*response);
  return outcome;
}

}  // namespace

ComposerSends::ComposerSends(std::shared_ptr<ComposerMailbox> mailbox, Events events)
    : mailbox_(std::move(mailbox)), events_(std::move(events)) {}

ComposerSends::~ComposerSends() {
  if (sendCancel_) sendCancel_->cancel();
  for (ComposerWorker& worker : workers_) worker.thread.join();
}

void ComposerSends::setOutcome(std::optional<ComposerRunOutcome> outcome, std::optional<Date> fromHistory) {
  const bool changed = outcome != outcome_ || fromHistory != outcomeFromHistory_;
  outcome_ = std::move(outcome);
  outcomeFromHistory_ = fromHistory;
  if (changed) events_.outcomeChanged();
}

void ComposerSends::showError(std::string error) { setOutcome(failedOutcome(std::move(error))); }

void ComposerSends::clearLiveEvents() {
  if (liveEvents_.empty()) return;
  liveEvents_.clear();
  events_.liveEventsChanged();
}

void ComposerSends::setSending(bool sending) {
  if (sending == isSending_) return;
  isSending_ = sending;
  events_.sendingChanged();
}

void ComposerSends::send(Send snapshot, ComposerTransportPtr transport) {
  joinFinishedWorkers(workers_);
  setSending(true);
  setOutcome(std::nullopt);
  clearLiveEvents();
  const std::uint64_t generation = ++sendGeneration_;
  auto cancel = std::make_shared<ComposerCancel>();
  sendCancel_ = cancel;
  auto done = std::make_shared<std::atomic<bool>>(false);
  std::thread thread([send = std::move(snapshot), cancel, done, generation, transport = std::move(transport),
                      self = this, mailbox = mailbox_] {
    const std::optional<std::string> read = send.secret ? send.secret : awaitSecret(send.reading, *cancel);
    if (!read) {
      done->store(true);
      return;
    }
    const std::string& secret = *read;
    const ComposerRequest& request = send.request;
    const FixedSecrets secrets(FixedSecrets::Table{{request.auth.secretRef, secret}});
    const ComposerTransport::EventCallback onEvent = [&](const StreamEvent& event) {
      mailbox->post([generation, event, self] {
        if (generation != self->sendGeneration_ || !self->isSending_) return;
        self->liveEvents_.push_back(event);
        self->events_.liveEventsChanged();
      });
    };
    ComposerRunOutcome outcome = runSend(request, send.resolver, secrets, *transport, onEvent, cancel.get());
    mailbox->post([generation, outcome = std::move(outcome), request, secret, self]() mutable {
      self->finishSend(generation, std::move(outcome), request, secret);
    });
    done->store(true);
  });
  workers_.push_back({std::move(thread), std::move(done)});
}

void ComposerSends::finishSend(std::uint64_t generation, ComposerRunOutcome outcome, const ComposerRequest& request,
                               const std::string& secret) {
  if (generation != sendGeneration_ || !isSending_) return;
  sendCancel_.reset();
  const std::optional<std::string> known = secret.empty() ? std::nullopt : std::optional(secret);
  // The outcome on show is a copy, its request as sent masked as the history keeps it (the pane
  // shows it); this one goes to the history's writer.
  ComposerRunOutcome shown = outcome;
  if (shown.prepared) {
    ComposerRunOutcome sent;
    sent.prepared = std::move(shown.prepared);
    shown.prepared = ComposerStorage::redactedOutcome(std::move(sent), request, known).prepared;
  }
  setOutcome(std::move(shown));
  setSending(false);
  events_.sendFinished(std::move(outcome), request, known);
}

void ComposerSends::cancel() {
  if (!sendCancel_) return;
  sendCancel_->cancel();
  sendCancel_.reset();
  // Whatever the worker still hands back belongs to no send now.
  ++sendGeneration_;
  setSending(false);
  showError("Cancelled");
}

}  // namespace corvane
