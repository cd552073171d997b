#pragma once
// The way back to the Composer store's main thread from its other threads (the send and flow
// workers, the keyring queue, the history writer). A posted call runs queued on the thread of the
// context, the store, unless the mailbox was closed first: the store closes it before anything of
// it goes, so no call is queued to a store that is gone, and Qt drops the wake-ups queued before.
// Any thread may post; the store's members the calls reach live as long as the store.
//
// The calls wait in a queue of the mailbox's own, under its mutex, and each post wakes the context's
// thread with an event that carries nothing: the call is handed over by the mutex, which the
// sanitizers see, rather than inside Qt's event queue, whose locks an uninstrumented Qt hides.

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <utility>

namespace corvane {

class ComposerMailbox {
 public:
  // The receiver is a child of `context`, so it lives on its thread and goes with it.
  explicit ComposerMailbox(QObject* context) : receiver_(new Receiver(*this, context)) {}

  template <class F>
  void post(F&& call) {
    const std::lock_guard lock(mutex_);
    if (!receiver_) return;
    calls_.emplace_back(std::forward<F>(call));
    QCoreApplication::postEvent(receiver_, new QEvent(wakeUp));
  }

  // Every later post is dropped; waits for a post under way on another thread.
  void close() {
    std::deque<std::move_only_function<void()>> dropped;
    const std::lock_guard lock(mutex_);
    receiver_ = nullptr;
    dropped.swap(calls_);
  }

 private:
  static constexpr QEvent::Type wakeUp = QEvent::User;

  class Receiver final : public QObject {
   public:
    Receiver(ComposerMailbox& mailbox, QObject* parent) : QObject(parent), mailbox_(mailbox) {}

   protected:
    // One wake-up a post, so each call runs in its own turn of the event loop, in order.
    void customEvent(QEvent*) override {
      if (std::optional<std::move_only_function<void()>> call = mailbox_.next()) (*call)();
    }

   private:
    ComposerMailbox& mailbox_;
  };

  std::optional<std::move_only_function<void()>> next() {
    const std::lock_guard lock(mutex_);
    if (calls_.empty()) return std::nullopt;
    std::move_only_function<void()> call = std::move(calls_.front());
    calls_.pop_front();
    return call;
  }

  std::mutex mutex_;
  Receiver* receiver_;
  std::deque<std::move_only_function<void()>> calls_;
};

}  // namespace corvane
