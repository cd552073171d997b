#include "corvane/app/prompts/PromptCenter.hpp"

#include <unistd.h>

#include <QPointer>
#include <algorithm>
#include <chrono>
#include <cstddef>
#include <memory>

#include "corvane/shared/records/PromptAsker.hpp"

namespace corvane {

PromptCenter::PromptCenter(SchedulerPtr mainThread, ClockPtr clock, QObject* parent)
    : QObject(parent),
      mainThread_(std::move(mainThread)),
      clock_(std::move(clock)),
      viewer_(static_cast<std::uint32_t>(::getuid())) {}

PromptCenter::~PromptCenter() {
  for (const Scheduler::TimerId timer : deadlines_) mainThread_->cancel(timer);
}

bool PromptCenter::isPending(const Uuid& id) const {
  return std::ranges::any_of(pending_, [&](const PromptRequest& request) { return request.id == id; });
}

void PromptCenter::enqueue(const PromptRequest& request) {
  if (!isPending(request.id)) {
    pending_.insert(pending_.begin() + static_cast<std::ptrdiff_t>(promptInsertionIndex(pending_, request, viewer_)),
                    request);
    Q_EMIT pendingChanged();
  }
  double seconds = request.deadline - clock_->now();
  if (!(seconds > 0)) seconds = 0;  // also a deadline that is not a number
  seconds = std::min(seconds, longestDeadlineWait);
  const auto delay = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::duration<double>(seconds));
  // Never cancelled by an answer: it removes the prompt whether or not it was answered meanwhile.
  // The timer's own id is only known once scheduled, so it is handed in through a shared slot.
  auto timer = std::make_shared<Scheduler::TimerId>();
  *timer = mainThread_->scheduleAfter(delay, [self = QPointer<PromptCenter>(this), id = request.id, timer] {
    if (self) self->deadlineReached(id, *timer);
  });
  deadlines_.push_back(*timer);
}

void PromptCenter::deadlineReached(const Uuid& id, Scheduler::TimerId timer) {
  std::erase(deadlines_, timer);
  remove(id);
  Q_EMIT deadlinePassed(id);
}

void PromptCenter::remove(const Uuid& id) {
  if (std::erase_if(pending_, [&](const PromptRequest& request) { return request.id == id; }) > 0) {
    Q_EMIT pendingChanged();
  }
}

void PromptCenter::setLink(PromptLinkPtr link) { link_ = std::move(link); }

void PromptCenter::resolve(const Uuid& id, const PromptDecision& decision) {
  remove(id);
  // A copy: the link may be replaced while it runs.
  if (const PromptLinkPtr link = link_) link->respond(id, decision);
}

}  // namespace corvane
