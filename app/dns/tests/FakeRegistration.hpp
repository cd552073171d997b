#pragma once
// A registration of the DNS helper that a test sets, counting the changes asked of it.

#include <string>

#include "corvane/app/dns/DNSHelperRegistration.hpp"

namespace corvane::testing {

struct FakeRegistration final : DNSHelperRegistration {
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
