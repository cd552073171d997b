#pragma once
// The application's main thread as a Scheduler: posted tasks and timers run on the Qt main
// thread, in order. The application makes one at start-up and passes it on; models take a
// SchedulerPtr so tests can drive them with a ManualScheduler on a ManualClock instead.

#include <QObject>
#include <QPointer>
#include <map>
#include <memory>
#include <mutex>

#include "corvane/platform/Scheduler.hpp"

class QTimer;

namespace corvane {

class MainThreadScheduler final : public Scheduler {
 public:
  MainThreadScheduler();
  ~MainThreadScheduler() override;

  // Any thread.
  void post(Task task) override;
  // Any thread: a timer asked for elsewhere starts on the main thread.
  TimerId scheduleAfter(std::chrono::nanoseconds delay, Task task) override;
  TimerId scheduleRepeating(std::chrono::nanoseconds interval, Task task) override;
  void cancel(TimerId id) override;

 private:
  TimerId start(std::chrono::nanoseconds delay, bool repeating, Task task);
  void fire(TimerId id);

  struct Timer {
    QPointer<QTimer> timer;
    Task task;
    bool repeating = false;
  };

  std::unique_ptr<QObject> context_;
  std::mutex mutex_;
  TimerId nextId_ = 1;
  std::map<TimerId, Timer> timers_;
};

}  // namespace corvane
