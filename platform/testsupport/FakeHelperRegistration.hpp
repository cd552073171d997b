#pragma once
// A helper daemon's registration that a test sets, counting the changes asked of it.

#include <string>

#include "corvane/platform/linux/HelperRegistration.hpp"

namespace corvane::testing {

struct FakeRegistration final : HelperRegistration {
  explicit FakeRegistration(Status status) : current(status) {}
  Status status() override { return current; }
  std::expected<void, std::string> enable() override {
    ++enables;
    current = Status::enabled;
    return {};
  }
  std::expected<void, std::string> disable() override {
    ++disables;
    current = Status::disabled;
    return {};
  }

  Status current;
  int enables = 0;
  int disables = 0;
};

}  // namespace corvane::testing
