#pragma once
// A loaded Composer store in a scratch folder with secrets in memory, and a transport that holds
// each send until the test lets it answer, for the panes' tests.

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>

#include "TempFolder.hpp"
#include "corvane/app/inspector/composer/ComposerStore.hpp"
#include "corvane/platform/sim/ManualClock.hpp"

namespace corvane::testing {

// Each send waits for `answer` (or a cancel); events given with `emit` reach the store first.
class HeldTransport final : public ComposerTransport {
 public:
  std::expected<ComposerResponse, ComposerTransportError> send(const PreparedRequest&, const ComposerOptions&,
                                                               const EventCallback& onEvent,
                                                               ComposerCancel* cancel) override {
    // A cancel made before this point calls the waker at once, so it is set before the lock is held.
    if (cancel) {
      cancel->setWaker([this] {
        std::lock_guard inner(mutex_);
        woken_ = true;
        changed_.notify_all();
      });
    }
    std::unique_lock lock(mutex_);
    for (;;) {
      changed_.wait(lock, [&] { return woken_ || !events_.empty() || response_; });
      while (!events_.empty()) {
        StreamEvent event = std::move(events_.front());
        events_.erase(events_.begin());
        lock.unlock();
        onEvent(event);
        lock.lock();
      }
      if (cancel && cancel->isCancelled()) {
        woken_ = false;
        return std::unexpected(ComposerTransportError{ComposerTransportError::Kind::cancelled, "cancelled"});
      }
      if (response_) {
        ComposerResponse out = std::move(*response_);
        response_.reset();
        return out;
      }
      woken_ = false;
    }
  }

  void emit(StreamEvent event) {
    std::lock_guard lock(mutex_);
    events_.push_back(std::move(event));
    changed_.notify_all();
  }
  void answer(ComposerResponse response) {
    std::lock_guard lock(mutex_);
    response_ = std::move(response);
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<StreamEvent> events_;
  std::optional<ComposerResponse> response_;
  bool woken_ = false;
};

struct ComposerParts {
  TempFolder temp;
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(Date::fromUnix(1'800'000'000));
  std::shared_ptr<MemorySecretStore> secrets = std::make_shared<MemorySecretStore>();
  std::shared_ptr<HeldTransport> transport = std::make_shared<HeldTransport>();
  ComposerStore store{ComposerStorage(temp.path() / "composer", clock), secrets};

  ComposerParts() {
    store.setTransport(transport);
    store.loadIfNeeded();
  }

  // The first collection, the only one of a fresh store ("My requests").
  const ComposerCollection& first() const { return store.collections().front(); }
};

inline ComposerRequest namedRequest(std::string name, std::string method = "GET") {
  ComposerRequest request;
  request.name = std::move(name);
  request.method = std::move(method);
  request.url = "https://api.example/" + request.name;
  return request;
}

}  // namespace corvane::testing
