#pragma once
// The application's queue of prompts waiting for the user's answer. The filter client and the
// demo engine feed it and install the responder that carries an answer away. Main thread only.

#include <QObject>
#include <functional>
#include <vector>

#include "corvane/shared/records/PromptRecords.hpp"

namespace corvane {

class PromptCenter : public QObject {
  Q_OBJECT

 public:
  using Responder = std::function<void(const Uuid& id, const PromptDecision& decision)>;

  explicit PromptCenter(QObject* parent = nullptr);

  // In the order they arrived.
  const std::vector<PromptRequest>& pending() const { return pending_; }
  bool isPending(const Uuid& id) const;

  // Queues the request unless one with the same id is already waiting.
  void enqueue(const PromptRequest& request);
  // Drops every waiting request with the id, unanswered. An id not waiting changes nothing.
  void remove(const Uuid& id);

  // Where answers go; replaced by whoever answers for the filter (the filter client, the demo).
  const Responder& responder() const { return responder_; }
  void setResponder(Responder responder);

  // The user's answer: drops the request and hands the answer to the responder. An answer to a
  // request that already left the queue (its deadline passed) still goes out: whoever asked
  // decides whether it is too late.
  void resolve(const Uuid& id, const PromptDecision& decision);

 Q_SIGNALS:
  void pendingChanged();

 private:
  std::vector<PromptRequest> pending_;
  Responder responder_;
};

}  // namespace corvane
