// The filter host the environment chooses, and the sentence of a filter that cannot judge this
// machine's connections.

#include "FilterStart.hpp"

#include <unistd.h>

#include <cstdlib>
#include <expected>
#include <optional>
#include <string>

#include "corvane/platform/Log.hpp"
#include "corvane/platform/netfilter/LinuxNetfilterKernel.hpp"

namespace corvane::filtermain {

namespace {

// The sentence of a filter that cannot judge this machine's traffic and so does not start: a
// stand-in in its place would leave the machine unfiltered while the user believes it filtered.
std::string cannotJudge(const std::string& why) {
  return "The filter cannot judge this machine's connections and does not start. " + why +
         (standInBuilt ? " For tests and demo, CORVANE_FILTER_BACKEND=stand-in runs it on the stand-in host." : "");
}

// The host the environment asks for; an error sentence for a value that names none, for the
// stand-in in a build without it, and, unset, for a filter that cannot run on netfilter.
std::expected<Backend, std::string> chooseBackend(const LinuxNetfilterKernel::Settings& kernel) {
  const char* setting = std::getenv("CORVANE_FILTER_BACKEND");
  const std::string value = setting ? setting : "";
  if (value == "netfilter") return Backend::netfilter;
  if (value == "stand-in") {
    if (standInBuilt) return Backend::standIn;
    return std::unexpected(
        std::string("CORVANE_FILTER_BACKEND is \"stand-in\", which this filter does not have: the "
                    "installed filter judges only real traffic, and the stand-in host is in the "
                    "test and demo build alone."));
  }
  if (!value.empty()) {
    return std::unexpected("CORVANE_FILTER_BACKEND is \"" + escapedForLog(value) +
                           "\", which names no filter host; use \"netfilter\" or \"stand-in\".");
  }
  if (::geteuid() != 0) return std::unexpected(cannotJudge("It must run as root to hold connections in the kernel."));
  if (std::expected<void, FilterHostError> available = LinuxNetfilterKernel::available(kernel); !available) {
    return std::unexpected(cannotJudge(available.error().message));
  }
  return Backend::netfilter;
}

}  // namespace

std::optional<Backend> announcedBackend(const LinuxNetfilterKernel::Settings& kernelSettings) {
  // A value that names no queue would otherwise quietly judge on the default one.
  if (std::expected<std::uint16_t, std::string> queue = LinuxNetfilterKernel::queueNumberSetting(); !queue) {
    log.error(queue.error());
    return std::nullopt;
  }
  std::expected<Backend, std::string> choice = chooseBackend(kernelSettings);
  if (!choice) {
    log.error(choice.error());
    return std::nullopt;
  }
  if (*choice == Backend::netfilter) {
    log.info("filter host backend: netfilter (queue " + std::to_string(kernelSettings.queueNumber) + ")");
  } else {
    log.info("filter host backend: stand-in");
  }
  return *choice;
}

}  // namespace corvane::filtermain
