#pragma once
// The process's environment changed for one test: every variable the guard sets, unsets or keeps
// is put back as it was before the guard first touched it (its old value, or unset) when the guard
// goes, the last touched first. The C library reads TZ only in tzset(), so a guard that touches TZ
// calls it after each change and after putting it back.

#include <stdlib.h>
#include <time.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace corvane::testing {

class EnvironmentGuard {
 public:
  EnvironmentGuard() = default;
  // `name` set to `value` for the guard's life, or unset when `value` is null.
  EnvironmentGuard(const std::string& name, const char* value) { set(name, value); }
  EnvironmentGuard(const std::string& name, const std::string& value) { set(name, value); }
  ~EnvironmentGuard() {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
      const auto& [name, before] = *it;
      if (before) {
        ::setenv(name.c_str(), before->c_str(), 1);
      } else {
        ::unsetenv(name.c_str());
      }
      if (name == "TZ") ::tzset();
    }
  }
  EnvironmentGuard(const EnvironmentGuard&) = delete;
  EnvironmentGuard& operator=(const EnvironmentGuard&) = delete;

  // Sets `name` to `value`, or unsets it when `value` is null.
  void set(const std::string& name, const char* value) {
    keep(name);
    if (value) {
      ::setenv(name.c_str(), value, 1);
    } else {
      ::unsetenv(name.c_str());
    }
    if (name == "TZ") ::tzset();
  }
  void set(const std::string& name, const std::string& value) { set(name, value.c_str()); }
  void unset(const std::string& name) { set(name, nullptr); }

  // Changes nothing now but puts `name` back at the end, for code under test that changes it.
  void keep(const std::string& name) {
    for (const auto& [saved, before] : saved_) {
      if (saved == name) return;
    }
    const char* value = std::getenv(name.c_str());
    saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
  }

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

}  // namespace corvane::testing
