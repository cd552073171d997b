#pragma once
// The box that makes a request's completion run at most once: the answer, the time-out and an
// early "not registered" all deliver into it, and only the first reaches the caller. Deliveries
// happen on the main thread only, so it needs no lock.

#include <functional>
#include <utility>

namespace corvane {

template <class T>
class OnceReply {
 public:
  using Handler = std::function<void(T)>;

  explicit OnceReply(Handler handler) : handler_(std::move(handler)) {}

  // Whether nothing was delivered yet.
  bool isPending() const { return static_cast<bool>(handler_); }

  void deliver(T value) {
    if (!handler_) return;
    Handler handler = std::move(handler_);
    handler_ = nullptr;
    handler(std::move(value));
  }

 private:
  Handler handler_;
};

}  // namespace corvane
