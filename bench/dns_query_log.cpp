// The DNS query log fed as the centre feeds it, full (1000 rows, all within the crediting window):
// each lookup makes a row, each flow is checked for a bypass and then credited to a lookup. Goal:
// at least 100 000 lookups and flows a second on one core.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "corvane/shared/dns/DNSQueryLog.hpp"

namespace corvane {
namespace {

constexpr const char* resolved = "/usr/lib/systemd/systemd-resolved";
constexpr std::size_t pool = 4096;

std::string addressOf(std::size_t i) {
  return "10." + std::to_string((i >> 16) & 255) + "." + std::to_string((i >> 8) & 255) + "." + std::to_string(i & 255);
}

struct Feed {
  std::vector<DNSActivity> lookups;
  std::vector<FlowEvent> flows;
  Feed() {
    AppIdentity system;
    system.path = resolved;
    AppIdentity browser;
    browser.signingIdentifier = "org.example.browser";
    browser.path = "/usr/bin/browser";
    for (std::size_t i = 0; i < pool; ++i) {
      DNSActivity lookup;
      lookup.id = Uuid::random();
      lookup.app = system;
      lookup.resolver = "192.0.2.53";
      lookup.name = "host" + std::to_string(i) + ".example";
      lookup.type = 1;
      lookup.answers = {addressOf(i), "2001:db8::" + std::to_string(i % 9999)};
      lookups.push_back(std::move(lookup));
      FlowEvent flow;
      flow.id = Uuid::random();
      flow.app = browser;
      flow.remote.address = addressOf(i);
      flow.remote.port = 443;
      flow.remote.hostname = "host" + std::to_string(i) + ".example";
      flows.push_back(std::move(flow));
    }
  }
};

const Feed& feed() {
  static const Feed made;
  return made;
}

// One lookup and one flow to the answer of the lookup made `depth` lookups earlier.
void feedFullLog(benchmark::State& state) {
  const std::size_t depth = static_cast<std::size_t>(state.range(0));
  const Feed& input = feed();
  DNSQueryLog log(DNSQueryLog::centreCapacity, resolved);
  Date now{760'000'000};
  std::size_t i = 0;
  for (; i < DNSQueryLog::centreCapacity; ++i) {
    DNSActivity lookup = input.lookups[i % pool];
    lookup.date = now = now + 0.05;
    log.add(lookup);
  }
  DNSActivity lookup;
  FlowEvent flow;
  for (auto _ : state) {
    lookup = input.lookups[i % pool];
    lookup.date = now = now + 0.05;
    log.add(lookup);
    flow = input.flows[(i - depth) % pool];
    flow.date = now;
    if (std::optional<std::string> resolver = log.bypassResolver(flow)) {
      log.addBypass(flow, *resolver);
    } else {
      benchmark::DoNotOptimize(log.attribute(flow));
    }
    ++i;
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * 2);
}
// Depth 0: credited at once; 500: half-way; 2000: no row holds the address, the whole log is walked.
BENCHMARK(feedFullLog)->Arg(0)->Arg(500)->Arg(2000);

}  // namespace
}  // namespace corvane
