#include "corvane/app/prompts/PromptCenter.hpp"

#include <algorithm>

namespace corvane {

PromptCenter::PromptCenter(QObject* parent) : QObject(parent) {}

bool PromptCenter::isPending(const Uuid& id) const {
  return std::ranges::any_of(pending_, [&](const PromptRequest& request) { return request.id == id; });
}

void PromptCenter::enqueue(const PromptRequest& request) {
  if (isPending(request.id)) return;
  pending_.push_back(request);
  Q_EMIT pendingChanged();
}

void PromptCenter::remove(const Uuid& id) {
  if (std::erase_if(pending_, [&](const PromptRequest& request) { return request.id == id; }) > 0) {
    Q_EMIT pendingChanged();
  }
}

void PromptCenter::setResponder(Responder responder) { responder_ = std::move(responder); }

void PromptCenter::resolve(const Uuid& id, const PromptDecision& decision) {
  remove(id);
  // A copy: the responder may replace itself while it runs.
  if (Responder responder = responder_) responder(id, decision);
}

}  // namespace corvane
