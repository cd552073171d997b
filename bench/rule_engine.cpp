// Decisions per second of the compiled engine against a plain linear scan over the same rules.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <iterator>
#include <random>

#include "corvane/shared/evaluation/RuleEngine.hpp"

namespace corvane {
namespace {

const Date kNow{700000000};

struct Workload {
  std::vector<Rule> rules;
  std::vector<AppIdentity> apps;
  std::vector<RemoteEndpoint> remotes;
  // The flows to judge, as (app, remote) indexes: either every program and host equally often (the
  // worst case for caches), or skewed the way real traffic is, where a few programs and hosts make
  // most connections (Zipf, s = 1).
  std::vector<std::pair<std::size_t, std::size_t>> flows;
};

std::vector<std::size_t> zipfSample(std::size_t n, std::size_t count, std::mt19937_64& rng) {
  std::vector<double> weights(n);
  for (std::size_t k = 0; k < n; ++k) weights[k] = 1.0 / static_cast<double>(k + 1);
  std::discrete_distribution<std::size_t> pick(weights.begin(), weights.end());
  std::vector<std::size_t> out(count);
  for (auto& v : out) v = pick(rng);
  return out;
}

// A mix like a long-used rule list: most rules per signed program and host, some per path,
// suffixes, networks, addresses and a few rules for every program.
Workload makeWorkload(std::size_t ruleCount) {
  std::mt19937_64 rng(42);
  Workload w;
  const std::size_t appCount = std::max<std::size_t>(ruleCount / 8, 16);
  for (std::size_t i = 0; i < appCount; ++i) {
    w.apps.push_back(AppIdentity{"com.vendor" + std::to_string(i % 97) + ".app" + std::to_string(i),
                                 "TEAM" + std::to_string(i % 13), "/opt/app" + std::to_string(i) + "/bin/app",
                                 std::nullopt});
  }
  for (std::size_t i = 0; i < 512; ++i) {
    w.remotes.push_back(RemoteEndpoint{"10." + std::to_string(i / 256) + "." + std::to_string(i % 256) + ".7",
                                       static_cast<std::uint16_t>(i % 3 == 0 ? 80 : 443),
                                       "host" + std::to_string(i) + ".cdn" + std::to_string(i % 40) + ".example.com"});
  }
  for (std::size_t i = 0; i < ruleCount; ++i) {
    Rule r;
    r.id = Uuid::random();
    r.createdAt = Date{static_cast<double>(i)};
    r.action = static_cast<Verdict>(rng() % 3);
    const AppIdentity& app = w.apps[rng() % w.apps.size()];
    const RemoteEndpoint& remote = w.remotes[rng() % w.remotes.size()];
    // Program kinds: 10% path, 1% signing prefix, 1% any program, the rest signed identifiers.
    const auto kind = rng() % 100;
    if (kind < 10)
      r.app = AppMatcher::path(app.path);
    else if (kind < 11)
      r.app = AppMatcher::signedPrefix(app.signingIdentifier->substr(0, 12));
    else if (kind < 12)
      r.app = AppMatcher::any();
    else
      r.app = AppMatcher::signedBy(*app.signingIdentifier, rng() % 2 ? app.teamIdentifier : std::nullopt);
    switch (rng() % 6) {
      case 0: break;
      case 1: r.host = HostMatcher::suffix("cdn" + std::to_string(rng() % 40) + ".example.com"); break;
      case 2: r.host = HostMatcher::address(remote.address); break;
      case 3:
        r.host = HostMatcher::cidr("10." + std::to_string(rng() % 2) + "." + std::to_string(rng() % 256) + ".0", 24);
        break;
      default: r.host = HostMatcher::exact(*remote.hostname);
    }
    if (rng() % 4 == 0) r.port = remote.port;
    w.rules.push_back(std::move(r));
  }
  return w;
}

void makeFlows(Workload& w, bool skewed) {
  constexpr std::size_t kFlows = 1 << 16;
  std::mt19937_64 rng(7);
  if (skewed) {
    auto apps = zipfSample(w.apps.size(), kFlows, rng);
    auto remotes = zipfSample(w.remotes.size(), kFlows, rng);
    for (std::size_t i = 0; i < kFlows; ++i) w.flows.emplace_back(apps[i], remotes[i]);
  } else {
    for (std::size_t i = 0; i < kFlows; ++i) w.flows.emplace_back(i % w.apps.size(), (i * 7) % w.remotes.size());
  }
}

// What an engine without compilation would do: test every rule, keep the best.
const Rule* linearScan(const std::vector<Rule>& rules, const AppIdentity& app, const RemoteEndpoint& remote,
                       TransportProtocol transport, Date moment, bool preferExactHost) {
  const Rule* best = nullptr;
  for (const Rule& r : rules) {
    if (!r.enabled || r.isExpired(moment) || !r.app.matches(app)) continue;
    if (r.port && *r.port != remote.port) continue;
    if (r.transport && *r.transport != transport) continue;
    if (r.host && !r.host->matches(remote)) continue;
    if (!best || RuleEngine::outranks(r, *best, preferExactHost)) best = &r;
  }
  return best;
}

void BM_EngineDecide(benchmark::State& state) {
  Workload w = makeWorkload(static_cast<std::size_t>(state.range(0)));
  makeFlows(w, state.range(1) != 0);
  const RuleEngine engine(w.rules, Verdict::ask, true);
  std::size_t i = 0, matched = 0;
  for (auto _ : state) {
    const auto [a, r] = w.flows[i % w.flows.size()];
    const AppIdentity& app = w.apps[a];
    const RemoteEndpoint& remote = w.remotes[r];
    RuleDecision d = engine.decide(app, remote, TransportProtocol::tcp, kNow);
    matched += d.rule != nullptr;
    benchmark::DoNotOptimize(d);
    ++i;
  }
  state.counters["decisions/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["matched%"] = 100.0 * static_cast<double>(matched) / static_cast<double>(std::max<std::size_t>(i, 1));
  // The per-flow cost every decision pays whatever its program: the rules for every program,
  // whose lists each flow scans (until the first match, lists in winner order).
  state.counters["everyProgramRules"] = static_cast<double>(std::count_if(
      w.rules.begin(), w.rules.end(), [](const Rule& r) { return r.app.as<AppMatcher::Any>() != nullptr; }));
}
BENCHMARK(BM_EngineDecide)->ArgNames({"rules", "skewed"})->ArgsProduct({{0, 100, 10000, 100000}, {0, 1}});

// The per-flow costs apart: only the every-program rules of the same mix, which every flow's
// decision looks at whatever its program (set against rules:0, the cost of reading the flow's
// host and address, and the full mix).
void BM_EngineDecide_EveryProgramRulesOnly(benchmark::State& state) {
  Workload w = makeWorkload(static_cast<std::size_t>(state.range(0)));
  makeFlows(w, state.range(1) != 0);
  std::vector<Rule> everyProgram;
  std::copy_if(w.rules.begin(), w.rules.end(), std::back_inserter(everyProgram),
               [](const Rule& r) { return r.app.as<AppMatcher::Any>() != nullptr; });
  const RuleEngine engine(everyProgram, Verdict::ask, true);
  std::size_t i = 0;
  for (auto _ : state) {
    const auto [a, r] = w.flows[i % w.flows.size()];
    benchmark::DoNotOptimize(engine.decide(w.apps[a], w.remotes[r], TransportProtocol::tcp, kNow));
    ++i;
  }
  state.counters["decisions/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["everyProgramRules"] = static_cast<double>(everyProgram.size());
}
BENCHMARK(BM_EngineDecide_EveryProgramRulesOnly)->ArgNames({"rules", "skewed"})->ArgsProduct({{10000}, {0, 1}});

void BM_LinearScanDecide(benchmark::State& state) {
  Workload w = makeWorkload(static_cast<std::size_t>(state.range(0)));
  makeFlows(w, state.range(1) != 0);
  std::size_t i = 0;
  for (auto _ : state) {
    const auto [a, r] = w.flows[i % w.flows.size()];
    const AppIdentity& app = w.apps[a];
    const RemoteEndpoint& remote = w.remotes[r];
    benchmark::DoNotOptimize(linearScan(w.rules, app, remote, TransportProtocol::tcp, kNow, true));
    ++i;
  }
  state.counters["decisions/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_LinearScanDecide)->ArgNames({"rules", "skewed"})->ArgsProduct({{0, 100, 10000, 100000}, {0, 1}});

void BM_EngineCompile(benchmark::State& state) {
  const Workload w = makeWorkload(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    RuleEngine engine(w.rules, Verdict::ask, true);
    benchmark::DoNotOptimize(engine);
  }
}
BENCHMARK(BM_EngineCompile)->Arg(10000)->Unit(benchmark::kMillisecond);

// The baseline for compilation: copying the list, which the naive scan needs to own its rules.
void BM_CopyRuleList(benchmark::State& state) {
  const Workload w = makeWorkload(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    std::vector<Rule> copy = w.rules;
    benchmark::DoNotOptimize(copy);
  }
}
BENCHMARK(BM_CopyRuleList)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace corvane
