#pragma once
// The Composer's one way of sending an HTTP request: the store's send task and the flow runner
// call `send` on their worker thread, which blocks until the exchange ends; each server-sent event
// is handed to `onEvent` on that thread as it arrives, before `send` returns. A `ComposerCancel`
// given to the send ends it from any other thread at once.

#include <atomic>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "corvane/app/inspector/composer/ComposerRequest.hpp"
#include "corvane/app/inspector/composer/ComposerResponse.hpp"
#include "corvane/app/inspector/composer/PreparedRequest.hpp"

namespace corvane {

// Why a send gave no response, with the network library's own words; the store makes the
// sentence the user sees ("Cancelled" for a cancelled send).
struct ComposerTransportError {
  enum class Kind {
    invalidURL,
    cancelled,
    timedOut,
    unreachable,  // name, connection refused or lost
    untrusted,    // the server's identity could not be verified
    badResponse,  // no HTTP answer
    other,
  };
  Kind kind = Kind::other;
  std::string description;
  bool operator==(const ComposerTransportError&) const = default;
};

// Shared by a send and whoever may stop it. Cancelling before the send starts stops it before
// anything goes out; a send ends within one wake-up of its worker.
class ComposerCancel {
 public:
  void cancel();
  bool isCancelled() const { return cancelled_.load(); }

  // The running send registers how to wake its worker; a cancel already made wakes it at once.
  void setWaker(std::function<void()> waker);

 private:
  std::atomic<bool> cancelled_{false};
  std::mutex mutex_;
  std::function<void()> waker_;
};

class ComposerTransport {
 public:
  using EventCallback = std::function<void(const StreamEvent&)>;

  virtual ~ComposerTransport() = default;
  // Reads only the prepared method, URL, headers and body.
  virtual std::expected<ComposerResponse, ComposerTransportError> send(const PreparedRequest& request,
                                                                       const ComposerOptions& options,
                                                                       const EventCallback& onEvent,
                                                                       ComposerCancel* cancel) = 0;
};

using ComposerTransportPtr = std::shared_ptr<ComposerTransport>;

}  // namespace corvane
