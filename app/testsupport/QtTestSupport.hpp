#pragma once
// Helpers for tests of main-thread models.

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QThread>
#include <chrono>
#include <functional>

namespace corvane::testing {

// Runs the main thread's events until `done` holds or `limit` passed; gives whether it held.
// The limit only keeps a broken test from hanging: tests never depend on how long this takes.
inline bool processEventsUntil(const std::function<bool()>& done,
                               std::chrono::milliseconds limit = std::chrono::seconds(20)) {
  QDeadlineTimer deadline(limit);
  while (!done()) {
    if (deadline.hasExpired()) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QCoreApplication::sendPostedEvents();
    QThread::msleep(1);
  }
  return true;
}

// Runs the events already queued on the main thread (queued calls, zero timers).
inline void drainMainThread() {
  for (int i = 0; i < 3; ++i) {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
  }
}

}  // namespace corvane::testing
