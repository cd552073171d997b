#pragma once
// A filter daemon of the test's own that takes this test for the application, with the
// application's filter link pointed at it (its socket folder and its executable, checked for real).

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "../../../filter/tests/FilterDaemonTestSupport.hpp"

namespace corvane::testing {

// None, with a test failure, when the filter does not come up.
inline std::unique_ptr<FilterDaemon> startFilterForApplication(const std::filesystem::path& folder) {
  auto daemon = std::make_unique<FilterDaemon>(folder);
  declareApplication(*daemon);
  if (!daemon->waitForService()) {
    ADD_FAILURE() << daemon->log();
    return nullptr;
  }
  ::setenv("CORVANE_RUN_DIR", daemon->run.c_str(), 1);
  ::setenv("CORVANE_APP_FILTER_EXECUTABLE", CORVANE_FILTER_EXECUTABLE, 1);
  ::unsetenv("CORVANE_APP_TRUST_UID");
  return daemon;
}

}  // namespace corvane::testing
