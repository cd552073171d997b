#include "StandIn.hpp"

#include <unistd.h>

#include <cstdlib>
#include <expected>
#include <memory>
#include <string>
#include <vector>

#include "corvane/platform/IpcPeer.hpp"
#include "corvane/platform/Log.hpp"
#include "corvane/platform/linux/Paths.hpp"
#include "corvane/platform/linux/ProcCodeIdentitySource.hpp"
#include "corvane/platform/linux/ProcProcessVouching.hpp"
#include "corvane/platform/linux/TestSeams.hpp"
#include "corvane/platform/sim/FilterHostControlServer.hpp"
#include "corvane/platform/sim/SimulatedFilterHost.hpp"
#include "corvane/platform/sim/SimulatedProxyHost.hpp"
#include "corvane/platform/sim/TableAuthorizationCheck.hpp"

namespace corvane {
namespace {

json::Value recordSessions(InspectorService& inspector, const json::Value& args) {
  if (args.size() != 1) {
    return {{"error", std::string(recordInspectorSessionsMethod) + " takes one argument: the sessions."}};
  }
  json::Result<std::vector<InspectorSession>> sessions = json::listFrom<InspectorSession>(args[0]);
  if (!sessions) return {{"error", sessions.error().message}};
  inspector.record(*sessions);
  return {{"recorded", sessions->size()}};
}

}  // namespace

void useStandInHost(ContentFilterWatch::Environment& watching, InspectorServicePtr inspector) {
  watching.makeHost = []() -> FilterHostPtr { return std::make_shared<SimulatedFilterHost>(); };
  // Open only while a host runs, so a driver that can connect finds it judging; while the filter
  // is off, connecting is refused. Only the watch touches it, under its lock.
  auto hostControl = std::make_shared<std::unique_ptr<FilterHostControlServer>>();
  watching.hostStarted = [hostControl, inspector](const FilterHostPtr& host) -> std::expected<void, FilterHostError> {
    FilterHostControlServer::Options control;
    control.processes = std::make_shared<ProcCodeIdentitySource>(ProcCodeIdentitySource::Settings::fromEnvironment());
    control.methods[std::string(recordInspectorSessionsMethod)] = [inspector](const json::Value& args) {
      return recordSessions(*inspector, args);
    };
    auto listening = FilterHostControlServer::listen(std::static_pointer_cast<SimulatedFilterHost>(host), control);
    if (!listening) {
      Logger("quillot.corvane.filter", "filter")
          .error("filter host control socket failed: " + listening.error().message);
      return std::unexpected(FilterHostError{listening.error().message});
    }
    *hostControl = std::move(*listening);
    return {};
  };
  watching.hostStopping = [hostControl](const FilterHostPtr&) { hostControl->reset(); };
}

std::optional<ManagedPreferences> standInManagedPreferences() {
  constexpr const char* variable = "CORVANE_MANAGED_TRUST_UID";
  if (const auto text = testseams::value(variable); !text || text->empty()) return std::nullopt;
  const std::optional<std::uint32_t> own = ownUIDFromEnvironment(variable, ::geteuid());
  if (!own) {
    Logger("quillot.corvane.filter", "managed")
        .error("CORVANE_MANAGED_TRUST_UID is not the filter's own user, so only root's managed preferences count.");
    return std::nullopt;
  }
  return ManagedPreferences(paths::etcDirectory() / "managed.json", *own);
}

std::expected<AuthorizationCheckPtr, std::string> makeStandInAuthorization() {
  const std::optional<std::string> setting = testseams::value(TableAuthorizationCheck::environmentVariable);
  auto made = TableAuthorizationCheck::fromSetting(setting ? setting->c_str() : nullptr);
  if (!made) return std::unexpected(made.error());
  return AuthorizationCheckPtr(std::move(*made));
}

ProcessVouchingPtr makeStandInVouching() {
  ProcProcessVouching::Settings settings;
  // Honoured only when it names this very process's user: it can never widen trust to anybody
  // else's files.
  if (const std::optional<std::uint32_t> own = ownUIDFromEnvironment("CORVANE_TRUSTED_CODE_UID", ::geteuid());
      own && *own != 0) {
    settings.trustedOwners.push_back(*own);
    settings.filterUserOfTests = *own;
  }
  return std::make_shared<ProcProcessVouching>(std::move(settings));
}

ProxyHostPtr makeStandInProxyHost() { return std::make_shared<SimulatedProxyHost>(); }

}  // namespace corvane
