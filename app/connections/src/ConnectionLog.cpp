#include "corvane/app/connections/ConnectionLog.hpp"

namespace corvane {

ConnectionLog::ConnectionLog(std::size_t capacity, QObject* parent) : QObject(parent), capacity_(capacity) {
  events_.reserve(capacity_ < defaultCapacity ? capacity_ + 1 : defaultCapacity + 1);
}

void ConnectionLog::append(const FlowEvent& event) {
  events_.insert(events_.begin(), event);
  if (events_.size() > capacity_) events_.resize(capacity_);
  // With a capacity of 0 nothing stays, so nothing changed.
  if (capacity_ == 0) return;
  Q_EMIT eventAppended(event);
  Q_EMIT eventsChanged();
}

void ConnectionLog::clear() {
  if (events_.empty()) return;
  events_.clear();
  Q_EMIT eventsChanged();
}

}  // namespace corvane
