#pragma once
// The store's one HTTP send, on a worker thread of its own (a flow run has its own, in
// ComposerFlows). The worker gets copies of everything it needs, taken on the main thread; where
// the keyring had to be asked for the secret, it waits for the answer there (an unlock prompt never
// holds the window) and gives up when cancelled. Each server-sent event and the end come back to
// the main thread through the mailbox; a send that was cancelled or replaced meanwhile changes
// nothing. Main thread only, apart from the workers, which touch nothing of it.

#include <atomic>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "ComposerMailbox.hpp"
#include "ComposerWorker.hpp"
#include "corvane/app/inspector/composer/ComposerRecords.hpp"
#include "corvane/app/inspector/composer/ComposerRunOutcome.hpp"
#include "corvane/app/inspector/composer/ComposerSecrets.hpp"
#include "corvane/app/inspector/composer/ComposerTransport.hpp"
#include "corvane/app/inspector/composer/VariableResolver.hpp"

namespace corvane {

class ComposerSends {
 public:
  struct Events {
    std::function<void()> outcomeChanged;
    std::function<void()> sendingChanged;
    std::function<void()> liveEventsChanged;
    // A send ended and its outcome is on show, its request as sent masked: the outcome whole, the
    // request and its secret (none for none) are the store's to keep.
    std::function<void(ComposerRunOutcome, const ComposerRequest&, const std::optional<std::string>&)> sendFinished;
  };

  // What one send takes from the main thread.
  struct Send {
    ComposerRequest request;
    VariableResolver resolver;
    // The request's secret when it was known (empty for none), else the keyring's answer to wait for.
    std::optional<std::string> secret;
    std::shared_future<std::string> reading;
  };

  ComposerSends(std::shared_ptr<ComposerMailbox> mailbox, Events events);
  // Cancels the send and waits for every worker.
  ~ComposerSends();
  ComposerSends(const ComposerSends&) = delete;
  ComposerSends& operator=(const ComposerSends&) = delete;

  // Starts the send, with no outcome and no events on show; a running one should be cancelled first.
  void send(Send snapshot, ComposerTransportPtr transport);
  // The running send's outcome becomes "Cancelled"; whatever its worker still hands back is dropped.
  void cancel();
  bool isSending() const { return isSending_; }
  const std::optional<ComposerRunOutcome>& outcome() const { return outcome_; }
  // The date of the history entry whose stored outcome is on show; none for a send's own.
  const std::optional<Date>& outcomeFromHistory() const { return outcomeFromHistory_; }
  void setOutcome(std::optional<ComposerRunOutcome> outcome, std::optional<Date> fromHistory = std::nullopt);
  // An outcome of nothing but the error.
  void showError(std::string error);
  const std::vector<StreamEvent>& liveEvents() const { return liveEvents_; }
  void clearLiveEvents();

 private:
  void setSending(bool sending);
  // The outcome of the send of `generation`; dropped when that send was cancelled or replaced.
  void finishSend(std::uint64_t generation, ComposerRunOutcome outcome, const ComposerRequest& request,
                  const std::string& secret);

  std::shared_ptr<ComposerMailbox> mailbox_;
  Events events_;
  std::vector<ComposerWorker> workers_;
  std::shared_ptr<ComposerCancel> sendCancel_;
  std::uint64_t sendGeneration_ = 0;
  bool isSending_ = false;
  std::optional<ComposerRunOutcome> outcome_;
  std::optional<Date> outcomeFromHistory_;
  std::vector<StreamEvent> liveEvents_;
};

}  // namespace corvane
