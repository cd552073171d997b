#include "corvane/app/traffic/InterfaceMonitor.hpp"

#include <QPointer>
#include <chrono>
#include <memory>

namespace corvane {

InterfaceMonitor::InterfaceMonitor(Reader reader, ClockPtr clock, SchedulerPtr scheduler, QObject* parent)
    : QObject(parent), reader_(std::move(reader)), clock_(std::move(clock)), scheduler_(std::move(scheduler)) {}

InterfaceMonitor::~InterfaceMonitor() { stop(); }

void InterfaceMonitor::start() {
  stop();
  sample();
  QPointer<InterfaceMonitor> self(this);
  timer_ = scheduler_->scheduleRepeating(std::chrono::seconds(1), [self] {
    if (self) self->sample();
  });
}

void InterfaceMonitor::stop() {
  if (!timer_) return;
  scheduler_->cancel(*timer_);
  timer_.reset();
}

void InterfaceMonitor::sample() {
  const auto before = sampler_.interfaces();
  const auto historyBefore = sampler_.history();
  sampler_.sample(reader_(), clock_->now());
  if (before != sampler_.interfaces() || historyBefore != sampler_.history()) Q_EMIT changed();
}

std::vector<InterfaceStat> InterfaceMonitor::activeInterfaces() const {
  std::vector<InterfaceStat> active;
  for (const InterfaceStat& row : interfaces()) {
    if (row.isActive()) active.push_back(row);
  }
  return active;
}

InterfaceMonitor::Reader InterfaceMonitor::demoReader(ClockPtr clock) {
  auto first = std::make_shared<std::optional<Date>>();
  return [clock = std::move(clock), first] {
    const Date now = clock->now();
    if (!*first) *first = now;
    return demoInterfaceReadings(now, **first);
  };
}

}  // namespace corvane
