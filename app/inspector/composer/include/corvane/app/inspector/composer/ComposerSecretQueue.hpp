#pragma once
// The keyring calls of one Composer store, made one at a time on a thread of their own in the order
// they were asked for: the keyring may wait on an unlock prompt, which must never hold the window,
// and a write followed by a read of the same reference must read what was written, a delete after
// a write must win. Each call gets the secret store; what it answers, the call hands back itself
// (to the store's main thread, or to a send waiting on it). Calls already asked for still run when
// the queue goes, so no secret the user kept is lost by closing the window.

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include "corvane/app/inspector/composer/ComposerSecretStore.hpp"

namespace corvane {

class ComposerSecretQueue {
 public:
  using Call = std::function<void(ComposerSecretStore&)>;

  explicit ComposerSecretQueue(ComposerSecretStorePtr store);
  // Runs every call asked for, then stops the thread.
  ~ComposerSecretQueue();
  ComposerSecretQueue(const ComposerSecretQueue&) = delete;
  ComposerSecretQueue& operator=(const ComposerSecretQueue&) = delete;

  // Runs `call` after every call asked for before it; the thread starts with the first call.
  void post(Call call);

 private:
  void run();

  ComposerSecretStorePtr store_;
  std::mutex mutex_;
  std::condition_variable woken_;
  std::deque<Call> calls_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace corvane
