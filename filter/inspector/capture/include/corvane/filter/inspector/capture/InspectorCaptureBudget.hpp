#pragma once
// The one bound on the memory the Inspector holds for captures across every intercepted
// connection. Each consumer reports the whole amount it now holds under its own id; a report that
// would take the sum past the limit is refused and the consumer stops capturing. Thread-safe: the
// filter builds one and hands it to every recorder and rule relay.

#include <cstdint>
#include <mutex>
#include <unordered_map>

#include "corvane/platform/Uuid.hpp"

namespace corvane {

class InspectorCaptureBudget {
 public:
  static constexpr std::int64_t defaultLimit = 134'217'728;

  explicit InspectorCaptureBudget(std::int64_t limit = defaultLimit) : limit_(limit) {}

  // Whether the consumer may now hold `bytes` (its whole figure, 0 for a negative one). A figure
  // that shrinks or stays is always granted; a refusal changes nothing.
  bool reserve(std::int64_t bytes, const Uuid& consumer);
  // Removes the consumer's share; an unknown id changes nothing.
  void release(const Uuid& consumer);

  std::int64_t limit() const { return limit_; }
  std::int64_t total() const;
  // The consumer's granted figure, 0 without an entry.
  std::int64_t usage(const Uuid& consumer) const;
  std::size_t consumers() const;

 private:
  const std::int64_t limit_;
  mutable std::mutex lock_;
  std::unordered_map<Uuid, std::int64_t> usage_;
  std::int64_t total_ = 0;
};

}  // namespace corvane
