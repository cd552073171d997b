#include "corvane/app/shell/PanelTimeline.hpp"

#include <QPointer>

namespace corvane {

std::optional<Date> PanelSchedule::Entries::next() {
  if (!upcoming_) return std::nullopt;
  const Date result = *upcoming_;
  if (step_) {
    upcoming_ = result + *step_;
  } else {
    upcoming_.reset();
  }
  return result;
}

PanelTimeline::PanelTimeline(SchedulerPtr scheduler, ClockPtr clock, std::chrono::milliseconds interval,
                             QObject* parent)
    : QObject(parent),
      scheduler_(std::move(scheduler)),
      clock_(std::move(clock)),
      interval_(interval),
      date_(clock_->now()) {}

PanelTimeline::~PanelTimeline() { setVisible(false); }

void PanelTimeline::setVisible(bool visible) {
  if (visible == timer_.has_value()) return;
  if (!visible) {
    scheduler_->cancel(*timer_);
    timer_.reset();
    return;
  }
  QPointer<PanelTimeline> self(this);
  timer_ = scheduler_->scheduleRepeating(interval_, [self] {
    if (self) self->tick();
  });
  tick();
}

void PanelTimeline::tick() {
  date_ = clock_->now();
  Q_EMIT ticked();
}

}  // namespace corvane
