#pragma once
// The way back to the Composer store's main thread from its other threads (the send and flow
// workers, the keyring queue, the history writer). A posted call runs queued on the thread of the
// context, the store, unless the mailbox was closed first: the store closes it before anything of
// it goes, so no call is queued to a store that is gone, and Qt drops the calls queued before.
// Any thread may post; the store's members the calls reach live as long as the store.

#include <QMetaObject>
#include <QObject>
#include <mutex>
#include <utility>

namespace corvane {

class ComposerMailbox {
 public:
  explicit ComposerMailbox(QObject* context) : context_(context) {}

  template <class F>
  void post(F&& call) {
    const std::lock_guard lock(mutex_);
    if (!context_) return;
    QMetaObject::invokeMethod(context_, std::forward<F>(call), Qt::QueuedConnection);
  }

  // Every later post is dropped; waits for a post under way on another thread.
  void close() {
    const std::lock_guard lock(mutex_);
    context_ = nullptr;
  }

 private:
  std::mutex mutex_;
  QObject* context_;
};

}  // namespace corvane
