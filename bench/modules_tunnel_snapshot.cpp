// After a burst of link, address, route or NetworkManager changes the kill switch's tunnel
// monitor reads this computer's default routes (RTM_GETROUTE for a global destination, v4 and
// v6) and links (rtnetlink's dump) and puts its snapshot together: the whole reading must stay
// under 5 ms. NetworkManager's part is a given reading of 8 profiles here, so the bus's round
// trips, which depend on NetworkManager alone, are not what is timed.

#include <benchmark/benchmark.h>

#include "corvane/app/modules/VPNTunnelMonitor.hpp"

namespace corvane {
namespace {

VPNProfiles eightProfiles() {
  VPNProfiles profiles;
  profiles.state = 70;
  for (int i = 0; i < 8; ++i) {
    VPNProfile profile;
    profile.uuid = "6f0c2a4e-7b1d-4e2f-9a3c-5d6e7f80910" + std::to_string(i);
    profile.name = "Office " + std::to_string(i);
    profile.service = i % 2 == 0 ? "wireguard" : "org.freedesktop.NetworkManager.openvpn";
    profile.servers = {"192.0.2." + std::to_string(i), "vpn" + std::to_string(i) + ".example.net"};
    profile.connected = i == 0;
    profiles.profiles.push_back(std::move(profile));
  }
  return profiles;
}

void BM_TunnelSnapshotAfterANetlinkChange(benchmark::State& state) {
  VPNMonitorLookups lookups;
  lookups.profiles = [profiles = eightProfiles()] { return std::optional<VPNProfiles>(profiles); };
  // No watcher: only read() is timed, on this thread.
  VPNTunnelMonitor monitor(
      nullptr, [](VPNPathSnapshot) {}, lookups);
  for (auto _ : state) benchmark::DoNotOptimize(monitor.read());
}
BENCHMARK(BM_TunnelSnapshotAfterANetlinkChange)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace corvane
