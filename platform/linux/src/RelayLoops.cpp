#include "corvane/platform/linux/RelayLoops.hpp"

#include <algorithm>
#include <asio/post.hpp>
#include <charconv>
#include <future>
#include <thread>

#include "corvane/platform/linux/AsioScheduler.hpp"

namespace corvane {

std::size_t RelayLoops::defaultCount() {
  return std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, defaultMaximum);
}

std::optional<std::size_t> RelayLoops::countFrom(std::string_view text) {
  std::size_t count = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), count);
  if (error != std::errc{} || end != text.data() + text.size() || count < 1 || count > settingMaximum) {
    return std::nullopt;
  }
  return count;
}

RelayLoops::Loop::Loop(std::string label)
    : thread(std::move(label)), timers(std::make_shared<AsioScheduler>(thread.executor())) {}

RelayLoops::RelayLoops(std::size_t count, const std::string& label) {
  count = std::max<std::size_t>(count, 1);
  loops_.reserve(count);
  for (std::size_t index = 0; index < count; ++index) {
    loops_.push_back(std::make_unique<Loop>(label + "." + std::to_string(index + 1)));
  }
}

RelayLoops::~RelayLoops() { stop(); }

asio::any_io_executor RelayLoops::next() {
  return loops_[turn_.fetch_add(1, std::memory_order_relaxed) % loops_.size()]->thread.executor();
}

SchedulerPtr RelayLoops::timers(const asio::any_io_executor& executor) const {
  for (const auto& loop : loops_) {
    if (loop->thread.executor() == executor) return loop->timers;
  }
  return nullptr;
}

bool RelayLoops::drain(std::chrono::nanoseconds patience) {
  std::vector<std::future<void>> reached;
  for (const auto& loop : loops_) {
    auto promise = std::make_shared<std::promise<void>>();
    reached.push_back(promise->get_future());
    asio::post(loop->thread.executor(), [promise] { promise->set_value(); });
  }
  const auto deadline = std::chrono::steady_clock::now() + patience;
  return std::all_of(reached.begin(), reached.end(), [deadline](std::future<void>& one) {
    return one.wait_until(deadline) == std::future_status::ready;
  });
}

void RelayLoops::stop() {
  for (const auto& loop : loops_) loop->thread.stop();
}

}  // namespace corvane
