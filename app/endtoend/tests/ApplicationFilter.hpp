#pragma once
// A filter daemon of the test's own that takes this test for the application, with the
// application's filter link pointed at it (its socket folder and its executable, checked for real).

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>

#include "FilterDaemonTestSupport.hpp"
#include "RootCheck.hpp"
#include "Undumpable.hpp"

namespace corvane::testing {

// Why these tests cannot run here: the identity manifest that gives this test the application's
// role is honoured only when root owns it and the program it names.
inline std::optional<std::string> unlessApplicationFilterCanRun() {
  return unlessRootOwnedProgram("the filter takes this test for the application only as root's");
}

// The whole text of a file the filter or the kernel writes; empty when it cannot be read.
inline std::string fileText(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// This test program is the application on the filter's service, and like the application its QML
// engines interpret rather than run JIT code from a memfd, which the filter refuses to vouch for.
// Set before main, before any engine of any test of the program exists.
inline const bool qmlInterpreted = [] { return ::setenv("QV4_FORCE_INTERPRETER", "1", 1) == 0; }();

// None, with a test failure, when the filter does not come up.
// `options` name the filter the application checks for (the stand-in build unless a test runs the
// installed one in a namespace of its own).
// `owner`: the filter's owner, the test's user unless a test runs the application as another.
inline std::unique_ptr<FilterDaemon> startFilterForApplication(const std::filesystem::path& folder,
                                                               FilterDaemon::Options options = {},
                                                               std::uint32_t owner = ::getuid()) {
  const std::string executable = options.executable;
  auto daemon = std::make_unique<FilterDaemon>(folder, std::move(options));
  declareApplication(*daemon);
  std::ofstream(daemon->etc / "filter.json") << R"({"ownerUID": )" << owner << "}";
  // This test is the application on the filter's service, which vouches only for a process that
  // is not dumpable.
  becomeUndumpable();
  if (!daemon->waitForService()) {
    ADD_FAILURE() << daemon->log();
    return nullptr;
  }
  ::setenv("CORVANE_RUN_DIR", daemon->run.c_str(), 1);
  ::setenv("CORVANE_APP_FILTER_EXECUTABLE", executable.c_str(), 1);
  ::unsetenv("CORVANE_APP_TRUST_UID");
  return daemon;
}

}  // namespace corvane::testing
