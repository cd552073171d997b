// Verdicts per second of the whole outbound pipeline (locks, kill switch, own components, rules,
// trackers, travel mode, system pass, crash block) with 1 000 user rules and a mapped blocklist
// index of 1 000 000 domains, on one thread and on several at once (four at least three times
// one's rate); the same verdicts with the provider's table of watched flows, which each allowed
// flow enters and leaves, and that table alone, beside it in one shard (one lock for every
// reader); and inbound verdicts.

#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "corvane/filter/FlowGate.hpp"
#include "corvane/filter/FlowTable.hpp"
#include "corvane/platform/helpers/Sha256.hpp"

namespace corvane {
namespace {

namespace fs = std::filesystem;

constexpr Date kNow{700'000'000};
constexpr std::size_t kRules = 1000;
constexpr std::size_t kIndexDomains = 1'000'000;
constexpr std::size_t kFlows = 1 << 14;

// The filter reads the system clock, which takes no lock; the test clock's mutex would be the one
// line every thread here writes.
class StillClock final : public Clock {
 public:
  Date now() const override { return kNow; }
  std::chrono::nanoseconds monotonic() const override { return {}; }
  std::chrono::nanoseconds continuous() const override { return {}; }
};

class NeverBlocking final : public CrashBlockSource {
 public:
  bool isBlocking() const override { return false; }
};

struct Fixture {
  fs::path folder;
  std::unique_ptr<FlowGate> gate;
  std::vector<FlowEvent> flows;
  BlocklistIndex index;

  Fixture() {
    std::string pattern = (fs::temp_directory_path() / "corvane-bench-gate-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    folder = pattern;

    FlowGate::Options options;
    options.clock = std::make_shared<StillClock>();
    options.crashBlock = std::make_shared<NeverBlocking>();
    options.resolverAddresses = [](Date) { return std::set<std::string>{"192.168.1.1"}; };
    options.isSystemProgram = [](const AppIdentity&) { return false; };
    options.setMeasureTraffic = [](bool) {};
    gate = std::make_unique<FlowGate>(folder, options);

    std::mt19937_64 rng(42);
    std::vector<AppIdentity> apps;
    for (std::size_t i = 0; i < 128; ++i) {
      apps.push_back(AppIdentity{"com.vendor" + std::to_string(i % 29) + ".app" + std::to_string(i),
                                 "TEAM" + std::to_string(i % 13), "/opt/app" + std::to_string(i) + "/bin/app",
                                 std::nullopt});
    }
    std::vector<std::string> hosts;
    for (std::size_t i = 0; i < 2048; ++i) {
      hosts.push_back("host" + std::to_string(i) + ".cdn" + std::to_string(i % 40) + ".example.com");
    }

    // Rules: per program and host mostly, some per suffix, some whole-program, 1% for every program.
    std::vector<Rule> rules;
    for (std::size_t i = 0; i < kRules; ++i) {
      Rule r;
      r.id = Uuid::random();
      r.createdAt = Date{static_cast<double>(i)};
      r.action = static_cast<Verdict>(rng() % 3);
      const AppIdentity& app = apps[rng() % apps.size()];
      const auto kind = rng() % 100;
      r.app = kind == 0 ? AppMatcher::any() : AppMatcher::signedBy(*app.signingIdentifier, app.teamIdentifier);
      switch (rng() % 4) {
        case 0: break;
        case 1: r.host = HostMatcher::suffix("cdn" + std::to_string(rng() % 40) + ".example.com"); break;
        default: r.host = HostMatcher::exact(hosts[rng() % hosts.size()]);
      }
      rules.push_back(std::move(r));
    }
    if (!gate->replaceRules(rules)) std::abort();

    // The blocklist: a million domains, one in sixteen of the flows' hosts among them.
    std::vector<std::uint64_t> hashes;
    hashes.reserve(kIndexDomains);
    for (std::size_t i = 0; i < kIndexDomains; ++i) {
      hashes.push_back(BlocklistIndex::hash("tracker" + std::to_string(i) + ".ads.example"));
    }
    for (std::size_t i = 0; i < hosts.size(); i += 16) hashes.push_back(BlocklistIndex::hash(hosts[i]));
    index = BlocklistIndex::fromHashes(std::move(hashes));
    const int fd = ::memfd_create("index", MFD_CLOEXEC);
    if (::write(fd, index.data().data(), index.data().size()) != static_cast<ssize_t>(index.data().size()))
      std::abort();
    const std::int64_t installed = gate->installBlocklistIndex(fd, hexLower(Sha256::of(index.data())));
    ::close(fd);
    if (installed < static_cast<std::int64_t>(kIndexDomains)) std::abort();

    FilterSettings settings;
    settings.blockTrackers = true;
    settings.crashResponse = CrashResponse::block;
    settings.vpnClients = {VPNClient{"com.example.vpn", "VPNTEAM1"}};
    if (!gate->updateSettings(settings)) std::abort();

    for (std::size_t i = 0; i < kFlows; ++i) {
      FlowEvent event;
      event.id = Uuid::random();
      event.date = kNow;
      event.app = apps[rng() % apps.size()];
      const std::size_t host = rng() % hosts.size();
      event.remote =
          RemoteEndpoint{"10.1." + std::to_string(host / 256) + "." + std::to_string(host % 256), 443, hosts[host]};
      event.local = RemoteEndpoint{"192.168.1.20", static_cast<std::uint16_t>(1024 + i % 60000), std::nullopt};
      flows.push_back(std::move(event));
    }
    gate->evaluate(flows.front());  // the engine is compiled once, outside the measurement
  }

  ~Fixture() {
    gate.reset();
    std::error_code ignored;
    fs::remove_all(folder, ignored);
  }
};

Fixture& fixture() {
  static Fixture* shared = new Fixture();
  return *shared;
}

// The rate of verdicts and the share of them denied.
void countVerdicts(benchmark::State& state, std::size_t denied) {
  state.counters["verdicts/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["denied%"] =
      benchmark::Counter(100.0 * static_cast<double>(denied) /
                             static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1)),
                         benchmark::Counter::kAvgThreads);
}

void BM_FlowGateEvaluate(benchmark::State& state) {
  Fixture& f = fixture();
  std::size_t i = static_cast<std::size_t>(state.thread_index()) * 7919;
  std::size_t denied = 0;
  for (auto _ : state) {
    const Verdict v = f.gate->evaluate(f.flows[i++ % f.flows.size()]);
    denied += v == Verdict::deny;
    benchmark::DoNotOptimize(v);
  }
  countVerdicts(state, denied);
}
BENCHMARK(BM_FlowGateEvaluate)->Threads(1)->Threads(2)->Threads(4)->UseRealTime();

// What the provider keeps of a watched flow: its program, copied in and out as the provider does.
struct Watched {
  AppIdentity app;
  bool metered = true;
};

// A table as the provider's: a few thousand open flows already, the limit the provider's.
template <std::size_t Shards>
FlowTable<Watched, Shards>& watchedTable() {
  static auto* table = [] {
    auto* made = new FlowTable<Watched, Shards>(8191, 2048);
    for (std::size_t i = 0; i < 2048; ++i) made->insert(Uuid::random(), Watched{fixture().flows[i].app});
    return made;
  }();
  return *table;
}

// Each thread's flow ids: new ones for every flow, made by counting, not by the secure source.
std::vector<Uuid> flowIds() {
  std::vector<Uuid> ids;
  for (std::size_t i = 0; i < 256; ++i) ids.push_back(Uuid::random());
  return ids;
}

void nextId(Uuid& id) {
  std::uint64_t word = 0;
  std::memcpy(&word, id.bytes.data(), 8);
  ++word;
  std::memcpy(id.bytes.data(), &word, 8);
}

// A new flow of `app` under a new id: stored as a verdict lets it through, read once as its bytes
// are (the watch), dropped at its end.
template <std::size_t Shards>
void watchOnce(FlowTable<Watched, Shards>& table, Uuid& id, const AppIdentity& app) {
  nextId(id);
  table.insert(id, Watched{app});
  benchmark::DoNotOptimize(table.find(id));
  benchmark::DoNotOptimize(table.remove(id));
}

// What each thread of the table's benchmarks holds: the shared table, ids of its own and where it
// starts among the flows.
template <std::size_t Shards>
struct Reader {
  explicit Reader(const benchmark::State& state) : i(static_cast<std::size_t>(state.thread_index()) * 7919) {}
  Fixture& f = fixture();
  FlowTable<Watched, Shards>& table = watchedTable<Shards>();
  std::vector<Uuid> ids = flowIds();
  std::size_t i;
};

template <std::size_t Shards>
void BM_WatchedFlowTable(benchmark::State& state) {
  Reader<Shards> r(state);
  for (auto _ : state) {
    watchOnce(r.table, r.ids[r.i % r.ids.size()], r.f.flows[r.i % r.f.flows.size()].app);
    ++r.i;
  }
  state.counters["flows/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK_TEMPLATE(BM_WatchedFlowTable, 64)->Threads(1)->Threads(2)->Threads(4)->UseRealTime();
BENCHMARK_TEMPLATE(BM_WatchedFlowTable, 1)->Threads(1)->Threads(2)->Threads(4)->UseRealTime();

// The verdict a reader gives and the provider's record of the flow it lets through.
template <std::size_t Shards>
void BM_VerdictAndWatchedFlow(benchmark::State& state) {
  Reader<Shards> r(state);
  std::size_t denied = 0;
  for (auto _ : state) {
    const FlowEvent& flow = r.f.flows[r.i++ % r.f.flows.size()];
    std::optional<Date> kernelUntil;
    const Verdict v = r.f.gate->evaluate(flow, kernelUntil);
    if (v == Verdict::deny) {
      ++denied;
      continue;
    }
    watchOnce(r.table, r.ids[r.i % r.ids.size()], flow.app);
  }
  countVerdicts(state, denied);
}
BENCHMARK_TEMPLATE(BM_VerdictAndWatchedFlow, 64)->Threads(1)->Threads(2)->Threads(4)->UseRealTime();
BENCHMARK_TEMPLATE(BM_VerdictAndWatchedFlow, 1)->Threads(1)->Threads(2)->Threads(4)->UseRealTime();

// Baselines: the two look-ups the pipeline spends most of its time in, on the same flows.
void BM_RuleEngineAlone(benchmark::State& state) {
  Fixture& f = fixture();
  const TieredRuleEngine engine({}, RuleEngine(f.gate->store().rules(), Verdict::ask, true));
  std::size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(engine.evaluate(f.flows[i++ % f.flows.size()]));
  state.counters["verdicts/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RuleEngineAlone);

void BM_BlocklistIndexAlone(benchmark::State& state) {
  Fixture& f = fixture();
  std::size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(f.index.contains(*f.flows[i++ % f.flows.size()].remote.hostname));
  state.counters["look-ups/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_BlocklistIndexAlone);

void BM_FlowGateEvaluateInbound(benchmark::State& state) {
  Fixture& f = fixture();
  std::size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(f.gate->evaluateInbound(f.flows[i++ % f.flows.size()]));
  state.counters["verdicts/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FlowGateEvaluateInbound);

}  // namespace
}  // namespace corvane
