// The LAN area's costs: a full neighbour dump parsed, the maker registry loaded and asked, and a
// reading of 500 devices applied by the monitor.

#include <benchmark/benchmark.h>
#include <libmnl/libmnl.h>
#include <linux/neighbour.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>

#include <string>
#include <vector>

#include "corvane/app/lan/LANMonitor.hpp"
#include "corvane/app/lan/OUIDatabase.hpp"
#include "corvane/platform/interfaces/NeighbourTable.hpp"
#include "corvane/platform/sim/ManualClock.hpp"

namespace corvane {
namespace {

// 1 024 reachable neighbours as the kernel's dump lays them out.
std::vector<std::uint8_t> neighbourDump() {
  std::vector<std::uint8_t> bytes;
  std::vector<std::uint8_t> buffer(MNL_SOCKET_BUFFER_SIZE);
  for (int i = 0; i < 1024; ++i) {
    nlmsghdr* message = mnl_nlmsg_put_header(buffer.data());
    message->nlmsg_type = RTM_NEWNEIGH;
    auto* header = static_cast<ndmsg*>(mnl_nlmsg_put_extra_header(message, sizeof(ndmsg)));
    header->ndm_family = AF_INET;
    header->ndm_state = NUD_REACHABLE;
    header->ndm_ifindex = 2;
    const std::uint8_t address[4] = {10, 1, static_cast<std::uint8_t>(i >> 8), static_cast<std::uint8_t>(i)};
    const std::uint8_t mac[6] = {0x00, 0x1b, 0x63, 0, static_cast<std::uint8_t>(i >> 8), static_cast<std::uint8_t>(i)};
    mnl_attr_put(message, NDA_DST, sizeof address, address);
    mnl_attr_put(message, NDA_LLADDR, sizeof mac, mac);
    const auto* begin = reinterpret_cast<const std::uint8_t*>(message);
    bytes.insert(bytes.end(), begin, begin + MNL_ALIGN(message->nlmsg_len));
  }
  return bytes;
}

void NeighbourDumpOf1024(benchmark::State& state) {
  const std::vector<std::uint8_t> dump = neighbourDump();
  const auto name = [](std::uint32_t) -> std::optional<std::string> { return "eth0"; };
  for (auto _ : state) {
    std::vector<ARPEntry> entries = neighboursFromReplies(dump, name);
    if (entries.size() != 1024) state.SkipWithError("the dump lost entries");
    benchmark::DoNotOptimize(entries);
  }
}
BENCHMARK(NeighbourDumpOf1024)->Unit(benchmark::kMicrosecond);

void MakerRegistryLoaded(benchmark::State& state) {
  for (auto _ : state) {
    auto makers = OUIDatabase::load();
    if (makers->size() == 0) state.SkipWithError("ieee-data's oui.csv is not installed");
    benchmark::DoNotOptimize(makers);
  }
}
BENCHMARK(MakerRegistryLoaded)->Unit(benchmark::kMillisecond);

void MakerLookup(benchmark::State& state) {
  const auto makers = OUIDatabase::load();
  const char* macs[] = {"00:1b:63:84:45:e6", "b8:27:eb:00:00:0d", "12:34:56:00:00:00", "f0:d5:bf:00:00:0e"};
  std::size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(makers->vendor(macs[i++ % 4]));
}
BENCHMARK(MakerLookup)->Unit(benchmark::kNanosecond);

void ReadingOf500Applied(benchmark::State& state) {
  std::vector<LANScanResult> results;
  for (int i = 0; i < 500; ++i) {
    const std::string low = std::to_string(i % 250), high = std::to_string(i / 250);
    results.push_back(LANScanResult{"00:1b:63:00:0" + high + ":" + std::to_string(10 + i % 90),
                                    "10.2." + high + "." + low,
                                    "eth0",
                                    "device-" + std::to_string(i) + ".local",
                                    std::nullopt,
                                    {"_ipp._tcp."},
                                    i == 0});
  }
  for (std::size_t i = 0; i < results.size(); ++i) results[i].mac = "00:1b:63:00:" + std::to_string(100 + i);
  auto clock = std::make_shared<ManualClock>(Date{760000000});
  LANMonitor::Settings settings;
  settings.clock = clock;
  settings.reader = [&](std::function<void(LANReading)> done) { done(LANReading{results, false}); };
  LANMonitor monitor(false, std::move(settings));
  monitor.scanNow();  // the baseline: every later reading merges into known devices
  for (auto _ : state) {
    clock->advance(std::chrono::seconds(1));
    monitor.scanNow();
    if (monitor.devices().size() != 500) state.SkipWithError("the reading lost devices");
  }
}
BENCHMARK(ReadingOf500Applied)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace corvane
