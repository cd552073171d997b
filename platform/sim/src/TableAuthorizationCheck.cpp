#include "corvane/platform/sim/TableAuthorizationCheck.hpp"

#include <utility>

#include "corvane/platform/linux/Threads.hpp"

namespace corvane {

TableAuthorizationCheck::TableAuthorizationCheck(AuthorizationAnswer fallback) : fallback_(std::move(fallback)) {
  thread_ = std::thread([this] { run(); });
  nameThread(thread_, "test.authorization");
}

std::expected<std::shared_ptr<TableAuthorizationCheck>, std::string> TableAuthorizationCheck::fromSetting(
    const char* value) {
  const std::string_view setting = value ? value : "";
  if (setting == "allow") return std::make_shared<TableAuthorizationCheck>(AuthorizationAnswer::granted());
  if (setting.empty() || setting == "deny") {
    return std::make_shared<TableAuthorizationCheck>(
        AuthorizationAnswer::refused("The stand-in authorization check refuses every action."));
  }
  if (setting == "unavailable") {
    return std::make_shared<TableAuthorizationCheck>(
        AuthorizationAnswer::unavailableBecause("The stand-in authorization check plays an unreachable service."));
  }
  return std::unexpected(std::string(environmentVariable) + " is \"" + std::string(setting) +
                         "\", which is none of \"allow\", \"deny\" and \"unavailable\".");
}

TableAuthorizationCheck::~TableAuthorizationCheck() {
  std::deque<Pending> unanswered;
  {
    std::lock_guard guard(mutex_);
    stopping_ = true;
    unanswered = std::move(held_);
    for (Pending& pending : ready_) unanswered.push_back(std::move(pending));
    ready_.clear();
  }
  changed_.notify_all();
  thread_.join();
  for (Pending& pending : unanswered) {
    runTask("test.authorization", [&] {
      pending.done(AuthorizationAnswer::unavailableBecause("The authorization check stopped before it answered."));
    });
  }
}

void TableAuthorizationCheck::check(AuthorizationSubject subject, std::string_view actionId, Done done) {
  {
    std::lock_guard guard(mutex_);
    asked_.push_back(Asked{subject.pid, subject.startTime, subject.uid, subject.pidfd.valid(), std::string(actionId)});
    Pending pending{std::string(actionId), std::move(done)};
    if (holding_) {
      held_.push_back(std::move(pending));
      return;
    }
    ready_.push_back(std::move(pending));
  }
  changed_.notify_all();
}

void TableAuthorizationCheck::setAnswer(std::string actionId, AuthorizationAnswer answer) {
  std::lock_guard guard(mutex_);
  answers_[std::move(actionId)] = std::move(answer);
}

void TableAuthorizationCheck::setFallback(AuthorizationAnswer answer) {
  std::lock_guard guard(mutex_);
  fallback_ = std::move(answer);
}

void TableAuthorizationCheck::hold() {
  std::lock_guard guard(mutex_);
  holding_ = true;
}

void TableAuthorizationCheck::release() {
  {
    std::lock_guard guard(mutex_);
    holding_ = false;
    for (Pending& pending : held_) ready_.push_back(std::move(pending));
    held_.clear();
  }
  changed_.notify_all();
}

std::size_t TableAuthorizationCheck::waiting() const {
  std::lock_guard guard(mutex_);
  return held_.size() + ready_.size() + answering_;
}

std::vector<TableAuthorizationCheck::Asked> TableAuthorizationCheck::asked() const {
  std::lock_guard guard(mutex_);
  return asked_;
}

AuthorizationAnswer TableAuthorizationCheck::answerFor(const std::string& actionId) const {
  const auto it = answers_.find(actionId);
  return it == answers_.end() ? fallback_ : it->second;
}

void TableAuthorizationCheck::run() {
  std::unique_lock guard(mutex_);
  while (true) {
    changed_.wait(guard, [&] { return stopping_ || !ready_.empty(); });
    if (stopping_) return;
    Pending pending = std::move(ready_.front());
    ready_.pop_front();
    const AuthorizationAnswer answer = answerFor(pending.actionId);
    ++answering_;
    guard.unlock();
    runTask("test.authorization", [&] { pending.done(answer); });
    guard.lock();
    --answering_;
  }
}

}  // namespace corvane
