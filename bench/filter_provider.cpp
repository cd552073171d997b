// New flows judged per second through the filter's whole new-flow road on the stand-in host:
// identity, event building, the flow gate with 1 000 rules, the event sink and the host's verdict,
// beside the flow gate's verdict alone in the same run; and the verdicts the queue's readers give
// at once for programs named already (identity caches, gate, flow tables, event sink), on one
// thread and on several, over programs whose answers are read without a lock (the stand-in's code
// identity source takes one of its own, which the machine's /proc does not); the event sink's
// encoding thread shares the cores.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <atomic>
#include <filesystem>
#include <unordered_map>

#include "corvane/filter/AppIdentityResolver.hpp"
#include "corvane/filter/EventSink.hpp"
#include "corvane/filter/FilterDataProvider.hpp"
#include "corvane/filter/FlowEventBuilder.hpp"
#include "corvane/filter/FlowGate.hpp"
#include "corvane/platform/Scheduler.hpp"
#include "corvane/platform/linux/SystemClock.hpp"
#include "corvane/platform/linux/ThreadScheduler.hpp"
#include "corvane/platform/sim/SimulatedCodeIdentitySource.hpp"
#include "corvane/platform/sim/SimulatedFilterHost.hpp"

namespace corvane {
namespace {

// A registered client that takes every event at once, encoded as the service's edge encodes it,
// so the events' whole way to a client is measured.
class CountingClients final : public EventClients {
 public:
  std::size_t registeredClientCount() override { return 1; }
  void broadcast(const FilterEvent& event) override {
    if (encodeFilterEvent(event)) sent.fetch_add(1, std::memory_order_relaxed);
  }
  std::atomic<std::uint64_t> sent{0};
};

// The stand-in's answers for the road's programs, taken once before any flow and then only read,
// so the readers share no lock here.
class FrozenPrograms final : public CodeIdentitySource {
 public:
  void learn(const SimulatedCodeIdentitySource& from, const AuditToken& token) {
    Program& program = programs_[token.pid];
    program.token = token;
    program.path = from.executablePath(token.pid).value();
    program.identity = from.identityOfProcess(token);
    program.parent = from.parentPID(token.pid).value_or(0);
    program.uid = from.userID(token.pid).value_or(0);
  }

  std::optional<AuditToken> auditToken(std::int32_t pid) const override {
    const Program* program = find(pid);
    return program ? std::optional(program->token) : std::nullopt;
  }
  std::optional<std::string> executablePath(std::int32_t pid) const override {
    const Program* program = find(pid);
    return program ? std::optional(program->path) : std::nullopt;
  }
  std::optional<std::int32_t> parentPID(std::int32_t pid) const override {
    const Program* program = find(pid);
    return program ? std::optional(program->parent) : std::nullopt;
  }
  std::optional<std::uint32_t> userID(std::int32_t pid) const override {
    const Program* program = find(pid);
    return program ? std::optional(program->uid) : std::nullopt;
  }
  std::optional<CodeIdentity> identityOfFile(const std::filesystem::path& path) const override {
    for (const auto& [pid, program] : programs_) {
      if (program.path == path) return program.identity;
    }
    return std::nullopt;
  }
  std::optional<CodeIdentity> identityOfProcess(const AuditToken& token) const override {
    const Program* program = find(token.pid);
    return program && program->token == token ? program->identity : std::nullopt;
  }

 private:
  struct Program {
    AuditToken token;
    std::string path;
    std::optional<CodeIdentity> identity;
    std::int32_t parent = 0;
    std::uint32_t uid = 0;
  };
  const Program* find(std::int32_t pid) const {
    const auto found = programs_.find(pid);
    return found == programs_.end() ? nullptr : &found->second;
  }
  std::unordered_map<std::int32_t, Program> programs_;
};

struct Road {
  // `frozen`: the resolver reads the programs from FrozenPrograms, not from the stand-in.
  explicit Road(bool frozen = false) : resolver(frozen ? CodeIdentitySourcePtr(programs) : code, clock) {
    char pattern[] = "/tmp/corvane-bench-XXXXXX";
    folder = ::mkdtemp(pattern);
    for (int i = 0; i < 64; ++i) {
      const std::string path = "/opt/app" + std::to_string(i) + "/bin/app";
      code->setFile(CodeIdentity{path, std::string(64, 'a'), "org.example.app" + std::to_string(i),
                                 "TEAM" + std::to_string(i % 7), false});
      tokens.push_back(code->start(1000 + i, path, 1));
      programs->learn(*code, tokens.back());
    }
    gate = std::make_unique<FlowGate>(folder / "group", FlowGate::Options{clock});
    // 1 000 rules: every program allowed to its hosts, plus rules of other programs.
    std::vector<Rule> rules;
    for (int i = 0; i < 1000; ++i) {
      Rule r;
      r.id = Uuid::random();
      r.app = AppMatcher::signedBy("org.example.app" + std::to_string(i % 128));
      if (i % 3 == 0) r.host = HostMatcher::suffix("cdn" + std::to_string(i % 50) + ".example.com");
      if (i % 3 == 1) r.host = HostMatcher::exact("api" + std::to_string(i) + ".example.net");
      r.action = i % 5 == 0 ? Verdict::deny : Verdict::allow;
      r.createdAt = Date{700000000};
      rules.push_back(std::move(r));
    }
    for (int i = 0; i < 64; ++i) {
      Rule r;
      r.id = Uuid::random();
      r.app = AppMatcher::signedBy("org.example.app" + std::to_string(i));
      r.action = Verdict::allow;
      r.createdAt = Date{700000000};
      rules.push_back(std::move(r));
    }
    gate->replaceRules(rules);
    provider = FilterDataProvider::create(FilterDataProvider::Environment{
        *gate, builder, sink, sniffer, [](Date) { return std::set<std::string>{"192.168.1.1"}; },
        [](const AppIdentity&, std::int64_t, std::int64_t) {}, clock,
        DNSResponderIdentity{"deb.systemd.systemd-resolved", "/usr/lib/systemd/systemd-resolved"}, nullptr, nullptr});
    provider->start(host);
  }
  ~Road() {
    host->stop();
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }

  NewFlow flow(std::size_t i) const {
    const AuditToken::Bytes bytes = tokens[i % tokens.size()].bytes();
    NewFlow f;
    f.identifier = Uuid::random();
    f.sourceAppAuditToken.assign(bytes.begin(), bytes.end());
    f.sourceProcessAuditToken = f.sourceAppAuditToken;
    f.remoteEndpoint = FilterEndpoint{"203.0.113." + std::to_string(i % 250), 443};
    f.remoteHostname = "host" + std::to_string(i % 97) + ".cdn" + std::to_string(i % 50) + ".example.com";
    f.localEndpoint = FilterEndpoint{"192.168.1.20", static_cast<std::uint16_t>(40000 + i % 20000)};
    f.socketProtocol = 6;
    return f;
  }

  std::filesystem::path folder;
  ClockPtr clock = std::make_shared<SystemClock>();
  std::shared_ptr<SimulatedCodeIdentitySource> code = std::make_shared<SimulatedCodeIdentitySource>();
  std::shared_ptr<FrozenPrograms> programs = std::make_shared<FrozenPrograms>();
  std::vector<AuditToken> tokens;
  AppIdentityResolver resolver;
  FlowEventBuilder builder{resolver, nullptr, 4000};
  std::shared_ptr<CountingClients> clients = std::make_shared<CountingClients>();
  EventSink sink{clients, std::make_shared<ThreadScheduler>("quillot.corvane.filter.events")};
  DNSSniffer sniffer;
  std::unique_ptr<FlowGate> gate;
  std::shared_ptr<SimulatedFilterHost> host = std::make_shared<SimulatedFilterHost>();
  FilterDataProviderPtr provider;
};

void BM_NewFlowRoad(benchmark::State& state) {
  Road road;
  std::vector<NewFlow> flows;
  for (std::size_t i = 0; i < 4096; ++i) flows.push_back(road.flow(i));
  std::size_t i = 0, allowed = 0;
  for (auto _ : state) {
    NewFlow f = flows[i % flows.size()];
    f.identifier = Uuid::random();
    auto verdict = road.host->injectNewFlow(f);
    allowed += verdict && verdict->kind != NewFlowVerdict::Kind::drop;
    // The flow ends at once, as short connections do, so the host's tables stay small.
    road.host->completeData(f.identifier, FilterFlowDirection::outbound);
    road.host->completeData(f.identifier, FilterFlowDirection::inbound);
    ++i;
  }
  state.counters["flows/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["passed%"] = 100.0 * static_cast<double>(allowed) / static_cast<double>(std::max<std::size_t>(i, 1));
}
BENCHMARK(BM_NewFlowRoad)->UseRealTime();

// One road for every thread of a run: the readers of the queue share one provider.
Road& sharedRoad() {
  static Road* road = [] {
    auto* made = new Road(true);
    // Every program named once, so the readers judge its flows at once.
    for (std::size_t i = 0; i < made->tokens.size(); ++i) {
      const NewFlow f = made->flow(i);
      made->provider->handleNewFlow(f);
      made->provider->handleInboundDataComplete(f.identifier);
    }
    return made;
  }();
  return *road;
}

void BM_AtOnceVerdicts(benchmark::State& state) {
  Road& road = sharedRoad();
  std::vector<NewFlow> flows;
  for (std::size_t i = 0; i < 1024; ++i)
    flows.push_back(road.flow(i * 7 + static_cast<std::size_t>(state.thread_index())));
  std::size_t i = 0, judged = 0;
  for (auto _ : state) {
    NewFlow& f = flows[i % flows.size()];
    // A fresh id for each flow, without the secure source's read: the tables see new keys.
    ++reinterpret_cast<std::uint64_t&>(f.identifier.bytes[0]);
    const std::optional<NewFlowVerdict> verdict = road.provider->handleNewFlowAtOnce(f);
    judged += verdict.has_value();
    road.provider->handleOutboundDataComplete(f.identifier);
    road.provider->handleInboundDataComplete(f.identifier);
    ++i;
  }
  state.counters["verdicts/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["at once%"] =
      benchmark::Counter(100.0 * static_cast<double>(judged) / static_cast<double>(std::max<std::size_t>(i, 1)),
                         benchmark::Counter::kAvgThreads);
}
BENCHMARK(BM_AtOnceVerdicts)->Threads(1)->Threads(2)->Threads(4)->UseRealTime();

// The baseline: the gate's verdict alone for the same flows, without identity, events or the host.
void BM_GateVerdictOnly(benchmark::State& state) {
  Road road;
  std::vector<FlowEvent> events;
  for (std::size_t i = 0; i < 4096; ++i) {
    const NewFlow f = road.flow(i);
    FlowEvent e;
    e.id = f.identifier;
    e.date = road.clock->now();
    e.app = AppIdentity{"org.example.app" + std::to_string(i % 64), "TEAM" + std::to_string(i % 64 % 7),
                        "/opt/app" + std::to_string(i % 64) + "/bin/app", std::string(64, 'a')};
    e.remote = RemoteEndpoint{f.remoteEndpoint->address, 443, f.remoteHostname};
    events.push_back(std::move(e));
  }
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(road.gate->evaluate(events[i % events.size()], false));
    ++i;
  }
  state.counters["flows/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_GateVerdictOnly);

}  // namespace
}  // namespace corvane
