#pragma once
// The machine's network interfaces, measured apart from the filter: once a second while the tray
// panel is open, it reads every interface and publishes the rows (InterfaceSampler) and their
// recent combined rates for sparklines. Main thread only.

#include <QObject>
#include <functional>
#include <optional>

#include "corvane/app/traffic/InterfaceSampler.hpp"
#include "corvane/platform/Clock.hpp"
#include "corvane/platform/Scheduler.hpp"

namespace corvane {

class InterfaceMonitor : public QObject {
  Q_OBJECT

 public:
  using Reader = std::function<std::vector<InterfaceReading>()>;

  // `reader` is InterfaceReader::read normally, the demo readings in demo mode; `scheduler` runs
  // the 1 s timer on the main thread.
  InterfaceMonitor(Reader reader, ClockPtr clock, SchedulerPtr scheduler, QObject* parent = nullptr);
  ~InterfaceMonitor() override;

  // Samples at once, then every second; a second start replaces the timer.
  void start();
  // Stops the timer; the rows, history and up-since times are kept.
  void stop();
  bool isRunning() const { return timer_.has_value(); }
  void sample();

  const std::vector<InterfaceStat>& interfaces() const { return sampler_.interfaces(); }
  const std::map<std::string, std::vector<double>>& history() const { return sampler_.history(); }
  std::vector<InterfaceStat> activeInterfaces() const;

  // A reader of the demo readings, counting from its first call.
  static Reader demoReader(ClockPtr clock);

 Q_SIGNALS:
  // The rows or the history changed.
  void changed();

 private:
  Reader reader_;
  ClockPtr clock_;
  SchedulerPtr scheduler_;
  InterfaceSampler sampler_;
  std::optional<Scheduler::TimerId> timer_;
};

}  // namespace corvane
