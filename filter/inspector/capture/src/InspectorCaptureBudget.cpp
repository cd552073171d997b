#include "corvane/filter/inspector/capture/InspectorCaptureBudget.hpp"

#include <algorithm>

namespace corvane {

bool InspectorCaptureBudget::reserve(std::int64_t bytes, const Uuid& consumer) {
  bytes = std::max<std::int64_t>(bytes, 0);
  std::lock_guard guard(lock_);
  const auto found = usage_.find(consumer);
  const std::int64_t current = found == usage_.end() ? 0 : found->second;
  if (bytes > current && total_ - current + bytes > limit_) return false;
  total_ = total_ - current + bytes;
  if (bytes == 0) {
    if (found != usage_.end()) usage_.erase(found);
  } else if (found != usage_.end()) {
    found->second = bytes;
  } else {
    usage_.emplace(consumer, bytes);
  }
  return true;
}

void InspectorCaptureBudget::release(const Uuid& consumer) {
  std::lock_guard guard(lock_);
  const auto found = usage_.find(consumer);
  if (found == usage_.end()) return;
  total_ -= found->second;
  usage_.erase(found);
}

std::int64_t InspectorCaptureBudget::total() const {
  std::lock_guard guard(lock_);
  return total_;
}

std::int64_t InspectorCaptureBudget::usage(const Uuid& consumer) const {
  std::lock_guard guard(lock_);
  const auto found = usage_.find(consumer);
  return found == usage_.end() ? 0 : found->second;
}

std::size_t InspectorCaptureBudget::consumers() const {
  std::lock_guard guard(lock_);
  return usage_.size();
}

}  // namespace corvane
