#include "corvane/app/dns/DNSHelperRegistration.hpp"

#include <chrono>
#include <stdexcept>
#include <utility>

#include "corvane/platform/linux/SystemdSystemExtensionServices.hpp"

namespace corvane {

SystemdDNSHelperRegistration::SystemdDNSHelperRegistration(Options options) : options_(std::move(options)) {
  if (!options_.privileged) throw std::invalid_argument("The DNS helper's registration needs a privileged command.");
}

std::vector<std::string> SystemdDNSHelperRegistration::enableCommand() const {
  return {options_.systemctl.string(), "enable", "--now", unit};
}

std::vector<std::string> SystemdDNSHelperRegistration::disableCommand() const {
  return {options_.systemctl.string(), "disable", "--now", unit};
}

DNSHelperRegistration::Status SystemdDNSHelperRegistration::statusFromShow(const std::string& output) {
  const auto properties = SystemdSystemExtensionServices::parseProperties("quillot.corvane.dnshelper", output);
  if (!properties) return Status::notFound;
  return properties->enabled ? Status::enabled : Status::disabled;
}

DNSHelperRegistration::Status SystemdDNSHelperRegistration::status() {
  SubprocessOptions run;
  run.timeLimit = std::chrono::seconds(10);
  const std::vector<std::string> arguments = SystemdSystemExtensionServices::propertiesArguments(unit);
  const auto result = options_.runner ? options_.runner(options_.systemctl, arguments, run)
                                      : Subprocess::run(options_.systemctl, arguments, run);
  if (!result || !result->succeeded()) return Status::disabled;
  return statusFromShow(result->output);
}

std::expected<void, std::string> SystemdDNSHelperRegistration::change(const std::vector<std::string>& command,
                                                                      const std::string& what) {
  const auto ran = options_.privileged->run(command);
  if (ran) return {};
  if (ran.error().kind == PrivilegedCommandError::Kind::cancelled)
    return std::unexpected("The password dialog was closed, so the DNS helper was not " + what + ".");
  std::string reason = ran.error().message;
  if (reason.empty()) return std::unexpected("The DNS helper could not be " + what + ".");
  if (!reason.ends_with('.')) reason += '.';
  return std::unexpected("The DNS helper could not be " + what + ": " + reason);
}

std::expected<void, std::string> SystemdDNSHelperRegistration::enable() { return change(enableCommand(), "turned on"); }

std::expected<void, std::string> SystemdDNSHelperRegistration::disable() {
  return change(disableCommand(), "turned off");
}

}  // namespace corvane
