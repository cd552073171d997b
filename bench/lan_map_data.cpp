// The local-network diagram's data: LANMapData::build joining the scanned devices with the
// connection log, at the log's usual size (500 events, 100 devices) and well past it (10 000
// events, 500 devices), with a quarter of the events to private addresses no device has and a
// quarter to public ones.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "corvane/app/lan/LANMapData.hpp"
#include "corvane/app/lan/OUIDatabase.hpp"

namespace corvane {
namespace {

std::string address(int host) { return "10.0." + std::to_string(host / 250) + "." + std::to_string(host % 250 + 1); }

void BM_LANMapDataBuild(benchmark::State& state) {
  const int deviceCount = static_cast<int>(state.range(0));
  const int eventCount = static_cast<int>(state.range(1));
  std::vector<LANDevice> devices;
  for (int i = 0; i < deviceCount; ++i) {
    LANDevice device{"02:00:00:00:" + std::to_string(i / 100) + ":" + std::to_string(i % 100), address(i)};
    device.hostname = "device-" + std::to_string(i) + ".local";
    device.services = {i % 3 == 0 ? "_ipp._tcp." : "_ssh._tcp."};
    device.isGateway = i == 0;
    devices.push_back(std::move(device));
  }
  const char* programs[] = {"/usr/bin/ssh",   "/usr/lib/firefox-esr/firefox-esr", "/usr/bin/curl",
                            "/usr/bin/rsync", "/usr/lib/cups/backend/ipp",        "/usr/bin/python3"};
  const std::uint16_t ports[] = {22, 80, 443, 631, 8123, 5353};
  std::vector<FlowEvent> events;
  for (int i = 0; i < eventCount; ++i) {
    FlowEvent event;
    event.id = Uuid::random();
    event.date = Date{static_cast<double>(1'000'000 - i)};
    event.app.path = programs[i % 6];
    const int kind = i % 4;
    const std::string remote = kind == 0   ? "93.184.216." + std::to_string(i % 200)
                               : kind == 1 ? "192.168.7." + std::to_string(i % 200)
                                           : address(i % deviceCount);
    event.remote = {remote, ports[(i / 4) % 6], std::nullopt};
    event.verdict = static_cast<Verdict>(i % 7 == 0 ? 1 : (i % 11 == 0 ? 2 : 0));
    events.push_back(std::move(event));
  }
  const OUIDatabase makers;
  for (auto _ : state) {
    LANMapData data = LANMapData::build(devices, events, 12, makers);
    benchmark::DoNotOptimize(data);
  }
}
BENCHMARK(BM_LANMapDataBuild)->Args({100, 500})->Args({500, 10'000})->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace corvane
