// The filter's service for its clients, with what its requests read: polkit, dpkg, the default
// routes and the connect record's word on scans.

#include "FilterStart.hpp"
#include "KernelConnectRecord.hpp"
#include "StandIn.hpp"

#include <algorithm>
#include <expected>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "corvane/filter/InspectorService.hpp"
#include "corvane/filter/PromptExchange.hpp"
#include "corvane/filter/Watchdog.hpp"
#include "corvane/filter/XPCServer.hpp"
#include "corvane/platform/Clock.hpp"
#include "corvane/platform/IpcPeer.hpp"
#include "corvane/platform/interfaces/DefaultRoutes.hpp"
#include "corvane/platform/interfaces/InterfaceReader.hpp"
#include "corvane/platform/linux/ClientGroup.hpp"
#include "corvane/platform/linux/DpkgStatus.hpp"
#include "corvane/platform/linux/Paths.hpp"
#include "corvane/platform/linux/ProcCodeIdentitySource.hpp"
#include "corvane/platform/linux/TestSeams.hpp"
#include "corvane/platform/polkit/PolkitAuthorizationCheck.hpp"

#ifndef CORVANE_FILTER_BUILD
#error "CORVANE_FILTER_BUILD names the package version the filter reports"
#endif

namespace corvane::filtermain {

namespace {

// The default routes' interfaces with what the kernel says each link is; a name no link has (gone
// since the route lookup) is neither a tunnel nor Wi-Fi.
DefaultRoutePath readDefaultRoutePath() {
  const DefaultRoutes routes = DefaultRoutes::read();
  const std::vector<LinkFacts> links = InterfaceReader::links();
  const std::map<std::string, WiFiInfo> radios = InterfaceReader::wifi();
  DefaultRoutePath path;
  for (const std::optional<DefaultRoute>& route : {routes.v4, routes.v6}) {
    if (!route || route->interfaceName.empty()) continue;
    const std::string& name = route->interfaceName;
    if (std::any_of(path.hops.begin(), path.hops.end(),
                    [&](const DefaultRoutePath::Hop& hop) { return hop.interface == name; })) {
      continue;
    }
    DefaultRoutePath::Hop hop{name};
    const auto link = std::find_if(links.begin(), links.end(), [&](const LinkFacts& l) { return l.name == name; });
    if (link != links.end()) {
      const InterfaceKind kind = classifyLink(*link, radios.contains(name));
      hop.tunnel = kind == InterfaceKind::vpn;
      hop.wifi = kind == InterfaceKind::wifi;
    }
    path.hops.push_back(std::move(hop));
  }
  return path;
}

// Changes that weaken protection pass polkit; the test and demo build asks its stand-in instead,
// so it never reaches the machine's own authorization service. None (the reason logged) when the
// stand-in cannot be made.
AuthorizationCheckPtr makeAuthorizationCheck() {
  if constexpr (standInBuilt) {
    std::expected<AuthorizationCheckPtr, std::string> standIn = makeStandInAuthorization();
    if (!standIn) {
      log.error(standIn.error());
      return nullptr;
    }
    return std::move(*standIn);
  } else {
    return std::make_shared<PolkitAuthorizationCheck>(PolkitAuthorizationCheck::Settings::fromEnvironment());
  }
}

// dpkg's status file, where the installed package's version is read; the test and demo build
// takes dpkg's folder from CORVANE_DPKG_DIR (a test's throwaway root), the installed one never.
std::filesystem::path dpkgStatusFile() {
  if constexpr (standInBuilt) {
    if (const auto folder = testseams::value("CORVANE_DPKG_DIR"); folder && folder->starts_with('/')) {
      return std::filesystem::path(*folder) / "status";
    }
  }
  return "/var/lib/dpkg/status";
}

}  // namespace

std::shared_ptr<XPCServer> startService(const RulesProvidingPtr& rulesProvider, const XPCClientsPtr& clients,
                                        const std::shared_ptr<PromptExchange>& exchange,
                                        const ProcessVouchingPtr& vouching, const WatchdogPtr& watchdog,
                                        const InspectorServicePtr& inspector, const ClockPtr& clock,
                                        std::function<bool(const IpcPeer&)> lanScanPasses) {
  XPCServer::Options serviceOptions;
  serviceOptions.lanScanPasses = std::move(lanScanPasses);
  serviceOptions.provider = rulesProvider;
  serviceOptions.clients = clients;
  serviceOptions.prompts = exchange;
  serviceOptions.identities =
      std::make_shared<ProcCodeIdentitySource>(ProcCodeIdentitySource::Settings::fromEnvironment());
  serviceOptions.vouching = vouching;
  serviceOptions.watchdog = watchdog;
  serviceOptions.authorization = makeAuthorizationCheck();
  if (!serviceOptions.authorization) return nullptr;
  serviceOptions.inspector = inspector;
  serviceOptions.filterVersion = CORVANE_FILTER_BUILD;
  serviceOptions.installedPackageVersion = [status = dpkgStatusFile()] {
    return dpkgInstalledVersion(status, "corvane");
  };
  serviceOptions.buildVersion = std::string(productBuildVersion);
  // The kill switch's servers are told from other addresses by the machine's own NetworkManager.
  serviceOptions.vpnProfiles = [] { return VPNProfiles::read({}); };
  serviceOptions.vpnConsent = std::make_shared<VPNProfileConsent>(paths::systemDirectory() / "vpn-consent", clock);
  serviceOptions.defaultRoutePath = [] { return std::optional<DefaultRoutePath>(readDefaultRoutePath()); };
  serviceOptions.clock = clock;
  std::shared_ptr<XPCServer> server = XPCServer::create(std::move(serviceOptions));
  if (std::expected<void, IpcError> listening = server->start(); !listening) {
    log.error("filter service failed to listen: " + listening.error().message);
    return nullptr;
  }
  return server;
}

std::function<bool(const IpcPeer&)> lanScanPasses(const ConnectingTasksPtr& connectingTasks) {
  const std::optional<std::filesystem::path> folder = connectingTasks ? kernelConnectRecordCgroup() : std::nullopt;
  if (!folder || !ClientGroup::resolve().gid()) {
    log.info("the application's local-network scan cannot pass unasked: it reads the neighbour table alone");
    return {};
  }
  return [folder = *folder](const IpcPeer& peer) { return kernelConnectRecordCovers(folder, peer.pid); };
}

}  // namespace corvane::filtermain
