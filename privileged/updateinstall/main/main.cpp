// corvane-update-install: pkexec runs it as root with a fixed argument vector to install one
// update package (UpdateInstall.hpp). Its one line on standard error is the reason when it fails.

#include <cstdio>
#include <string>
#include <vector>

#include "corvane/updateinstall/UpdateInstall.hpp"

int main(int argc, char** argv) {
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  auto request = corvane::parseInstallArguments(arguments);
  if (!request) {
    std::fprintf(stderr, "%s\n", request.error().c_str());
    return static_cast<int>(corvane::UpdateInstallStatus::badArguments);
  }
  const corvane::UpdateInstallOutcome outcome =
      corvane::installUpdate(*request, corvane::UpdateInstallSettings::fromEnvironment());
  if (!outcome.message.empty()) std::fprintf(stderr, "%s\n", outcome.message.c_str());
  return static_cast<int>(outcome.status);
}
