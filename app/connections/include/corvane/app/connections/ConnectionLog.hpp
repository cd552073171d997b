#pragma once
// The application's list of recent flows, newest first and never longer than its capacity.
// The filter client and the demo engine put every flow they receive or make here. Main thread only.

#include <QObject>
#include <cstddef>
#include <vector>

#include "corvane/shared/records/FlowEvent.hpp"

namespace corvane {

class ConnectionLog : public QObject {
  Q_OBJECT

 public:
  // What the application creates the log with.
  static constexpr std::size_t defaultCapacity = 500;

  explicit ConnectionLog(std::size_t capacity = defaultCapacity, QObject* parent = nullptr);

  std::size_t capacity() const { return capacity_; }
  // Newest first.
  const std::vector<FlowEvent>& events() const { return events_; }

  // Puts the event in front, then drops the oldest ones beyond the capacity.
  void append(const FlowEvent& event);
  // Empties the list; the capacity stays.
  void clear();

 Q_SIGNALS:
  void eventsChanged();
  // The event just put in front (emitted before eventsChanged).
  void eventAppended(const corvane::FlowEvent& event);

 private:
  std::size_t capacity_;
  std::vector<FlowEvent> events_;
};

}  // namespace corvane
