#include "corvane/app/shell/MainThreadScheduler.hpp"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>
#include <QTimer>
#include <algorithm>

#include "corvane/platform/linux/Threads.hpp"

namespace corvane {
namespace {

constexpr const char* mainThreadLabel = "the main thread";

}  // namespace

MainThreadScheduler::MainThreadScheduler() : context_(std::make_unique<QObject>()) {
  if (QCoreApplication* app = QCoreApplication::instance()) context_->moveToThread(app->thread());
}

MainThreadScheduler::~MainThreadScheduler() {
  std::map<TimerId, Timer> timers;
  {
    std::lock_guard lock(mutex_);
    timers.swap(timers_);
  }
  for (auto& [id, timer] : timers) delete timer.timer.data();
}

void MainThreadScheduler::post(Task task) {
  QMetaObject::invokeMethod(
      context_.get(), [task = std::move(task)] { runTask(mainThreadLabel, task); }, Qt::QueuedConnection);
}

Scheduler::TimerId MainThreadScheduler::scheduleAfter(std::chrono::nanoseconds delay, Task task) {
  return start(delay, false, std::move(task));
}

Scheduler::TimerId MainThreadScheduler::scheduleRepeating(std::chrono::nanoseconds interval, Task task) {
  return start(interval, true, std::move(task));
}

Scheduler::TimerId MainThreadScheduler::start(std::chrono::nanoseconds delay, bool repeating, Task task) {
  TimerId id = 0;
  {
    std::lock_guard lock(mutex_);
    id = nextId_++;
    timers_[id] = Timer{nullptr, std::move(task), repeating};
  }
  // Whole milliseconds, rounded up so a timer never fires before its delay.
  const auto milliseconds = std::max<std::int64_t>(0, std::chrono::ceil<std::chrono::milliseconds>(delay).count());
  auto arm = [this, id, milliseconds, repeating] {
    std::lock_guard lock(mutex_);
    auto found = timers_.find(id);
    if (found == timers_.end()) return;  // cancelled before it started
    auto* timer = new QTimer(context_.get());
    timer->setTimerType(Qt::PreciseTimer);
    timer->setSingleShot(!repeating);
    timer->setInterval(static_cast<int>(std::min<std::int64_t>(milliseconds, INT32_MAX)));
    QObject::connect(timer, &QTimer::timeout, context_.get(), [this, id] { fire(id); });
    found->second.timer = timer;
    timer->start();
  };
  if (QThread::currentThread() == context_->thread()) {
    arm();
  } else {
    QMetaObject::invokeMethod(context_.get(), arm, Qt::QueuedConnection);
  }
  return id;
}

void MainThreadScheduler::fire(TimerId id) {
  Task task;
  {
    std::lock_guard lock(mutex_);
    auto found = timers_.find(id);
    if (found == timers_.end()) return;
    if (found->second.repeating) {
      task = found->second.task;
    } else {
      task = std::move(found->second.task);
      if (found->second.timer) found->second.timer->deleteLater();
      timers_.erase(found);
    }
  }
  runTask(mainThreadLabel, task);
}

void MainThreadScheduler::cancel(TimerId id) {
  QPointer<QTimer> timer;
  {
    std::lock_guard lock(mutex_);
    auto found = timers_.find(id);
    if (found == timers_.end()) return;
    timer = found->second.timer;
    timers_.erase(found);
  }
  if (!timer) return;
  if (QThread::currentThread() == context_->thread()) {
    timer->stop();
    timer->deleteLater();
  } else {
    QMetaObject::invokeMethod(
        context_.get(),
        [timer] {
          if (timer) {
            timer->stop();
            timer->deleteLater();
          }
        },
        Qt::QueuedConnection);
  }
}

}  // namespace corvane
