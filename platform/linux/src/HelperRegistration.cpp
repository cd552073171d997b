#include "corvane/platform/linux/HelperRegistration.hpp"

#include <chrono>
#include <stdexcept>
#include <utility>

#include "corvane/platform/linux/SystemdUnitServices.hpp"

namespace corvane {
namespace {

// "The DNS helper" inside a sentence.
std::string lowerFirst(std::string name) {
  if (name.starts_with("The ")) name[0] = 't';
  return name;
}

}  // namespace

HelperStateKind readHelperState(HelperRegistration* registration) {
  if (!registration) return HelperStateKind::unavailable;
  switch (registration->status()) {
    case HelperRegistration::Status::notFound: return HelperStateKind::unavailable;
    case HelperRegistration::Status::disabled: return HelperStateKind::notRegistered;
    case HelperRegistration::Status::enabled: return HelperStateKind::enabled;
  }
  return HelperStateKind::notRegistered;
}

SystemdHelperRegistration::SystemdHelperRegistration(Options options) : options_(std::move(options)) {
  if (!options_.privileged) throw std::invalid_argument("A helper's registration needs a privileged command.");
  if (options_.unit.empty()) throw std::invalid_argument("A helper's registration needs its unit.");
}

std::vector<std::string> SystemdHelperRegistration::enableCommand() const {
  if (options_.enableCommand) return *options_.enableCommand;
  return {options_.systemctl.string(), "enable", "--now", options_.unit};
}

std::vector<std::string> SystemdHelperRegistration::disableCommand() const {
  return {options_.systemctl.string(), "disable", "--now", options_.unit};
}

HelperRegistration::Status SystemdHelperRegistration::statusFromShow(const std::string& output) {
  const auto properties = SystemdUnitServices::parseProperties("helper", output);
  if (!properties) return Status::notFound;
  return properties->enabled ? Status::enabled : Status::disabled;
}

HelperRegistration::Status SystemdHelperRegistration::status() {
  SubprocessOptions run;
  run.timeLimit = std::chrono::seconds(10);
  const std::vector<std::string> arguments = SystemdUnitServices::propertiesArguments(options_.unit);
  const auto result = options_.runner ? options_.runner(options_.systemctl, arguments, run)
                                      : Subprocess::run(options_.systemctl, arguments, run);
  if (!result || !result->succeeded()) return Status::disabled;
  return statusFromShow(result->output);
}

std::expected<void, std::string> SystemdHelperRegistration::change(const std::vector<std::string>& command,
                                                                   const std::string& what) {
  const auto ran = options_.privileged->run(command);
  if (ran) return {};
  const std::string& name = options_.helperName;
  if (ran.error().kind == PrivilegedCommandError::Kind::cancelled)
    return std::unexpected("The password dialog was closed, so " + lowerFirst(name) + " was not " + what + ".");
  std::string reason = ran.error().message;
  if (reason.empty()) return std::unexpected(name + " could not be " + what + ".");
  if (!reason.ends_with('.')) reason += '.';
  return std::unexpected(name + " could not be " + what + ": " + reason);
}

std::expected<void, std::string> SystemdHelperRegistration::enable() { return change(enableCommand(), "turned on"); }

std::expected<void, std::string> SystemdHelperRegistration::disable() { return change(disableCommand(), "turned off"); }

}  // namespace corvane
