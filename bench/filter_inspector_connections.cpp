// The Inspector's cost on new connections on the real path, beside the same connections not
// redirected, in one run: the installed filter on the netfilter host with its Inspector on (TLS
// decrypted) in a client namespace, and in a server namespace a keep-alive HTTP server and a TLS
// HTTP server, each on an inspected port (80, 443) and on a port the Inspector leaves alone (8080,
// 8443) (see support/InspectorLab.hpp).
//
// Figures, each for both paths: a new TCP connection (connect() alone and connect plus one answered
// request), new TLS connections per second (the leaf already issued) with the filter's CPU per
// connection, and the first handshake to a host the Inspector has no leaf for yet beside one to a
// host it has. Beside them, the filter's stage times of the flows judged meanwhile
// (CORVANE_FILTER_STAGE_TIMES): the queue judgement's stages and the proxy's (owner look-up,
// upstream dial, upstream TLS, leaf, client TLS).
//
// As root only, from a root-owned build (the filter names this program by its file); everything
// happens in namespaces made for the run and removed after it. The filter executable is found
// beside this benchmark's build folder (../filter/) or at CORVANE_FILTER_EXECUTABLE.

#include <benchmark/benchmark.h>

#include "support/InspectorLab.hpp"

namespace corvane::inspectorlab {
namespace {
// A new plain TCP connection: the time connect() took, and connect plus one answered request; the
// iteration's time is the latter.
void newConnection(benchmark::State& state, std::uint16_t port) {
  CORVANE_LAB_OR_SKIP(lab)
  const StageReport stages(lab.stageTimes());
  std::vector<double> connects, answered;
  const std::string request = requestText(serverAddress);
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const int fd = connectTo(port);
    if (fd < 0) {
      state.SkipWithError(lab.failure("a connection failed").c_str());
      return;
    }
    connects.push_back(microsecondsSince(start));
    std::string pending;
    const bool done =
        ::send(fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size()) &&
        readAnswer([&](char* to, std::size_t size) { return static_cast<long>(::read(fd, to, size)); }, pending);
    const double whole = microsecondsSince(start);
    ::close(fd);
    if (!done) {
      state.SkipWithError(lab.failure("a request on a new connection went unanswered").c_str());
      return;
    }
    answered.push_back(whole);
    state.SetIterationTime(whole / 1e6);
  }
  state.counters["connect_p50_us"] = median(connects);
  state.counters["answered_p50_us"] = median(answered);
  state.counters["answered_p99_us"] = percentile(answered, 0.99);
  stages.report(state);
}

void BM_NewConnectionDirect(benchmark::State& state) { newConnection(state, directHTTP); }
void BM_NewConnectionInspected(benchmark::State& state) { newConnection(state, inspectedHTTP); }

// New TLS connections one after another, each with a full handshake and one request.
void newTLSConnections(benchmark::State& state, std::uint16_t port) {
  CORVANE_LAB_OR_SKIP(lab) {
    // The leaf is issued before the run.
    TLSConnection first(lab.client, port, serverName);
    if (!first.ok() || !first.exchange()) {
      state.SkipWithError(lab.failure("the first TLS connection failed").c_str());
      return;
    }
  }
  const StageReport stages(lab.stageTimes());
  const FilterCPU cpu(lab.daemon->pid);
  for (auto _ : state) {
    TLSConnection connection(lab.client, port, serverName);
    if (!connection.ok() || !connection.exchange()) {
      state.SkipWithError(lab.failure("a TLS connection failed").c_str());
      return;
    }
  }
  state.counters["connections/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  cpu.report(state, state.iterations());
  stages.report(state);
}

void BM_NewTLSConnectionsDirect(benchmark::State& state) { newTLSConnections(state, directTLS); }
void BM_NewTLSConnectionsInspected(benchmark::State& state) { newTLSConnections(state, inspectedTLS); }
// The handshake to a host the Inspector has no leaf for yet, each iteration a new one, beside one
// to the host it has a leaf for; the difference is the first leaf's cost.
void BM_FirstLeafForANewHost(benchmark::State& state) {
  CORVANE_LAB_OR_SKIP(lab)
  static int next = 0;
  const StageReport stages(lab.stageTimes());
  const std::optional<FlowStageTimes::Reading> stagesBefore = FlowStageTimes::read(lab.stageTimes());
  std::vector<double> fresh, known;
  for (auto _ : state) {
    if (next >= newHosts) {
      state.SkipWithError("no new host names left");
      return;
    }
    const std::string host = newHost(next++);
    auto start = std::chrono::steady_clock::now();
    {
      TLSConnection connection(lab.client, inspectedTLS, host);
      if (!connection.ok()) {
        state.SkipWithError(lab.failure("a TLS connection to a new host failed").c_str());
        return;
      }
    }
    const double first = microsecondsSince(start);
    fresh.push_back(first);
    state.SetIterationTime(first / 1e6);
    start = std::chrono::steady_clock::now();
    {
      TLSConnection connection(lab.client, inspectedTLS, serverName);
      if (!connection.ok()) {
        state.SkipWithError(lab.failure("a TLS connection to the known host failed").c_str());
        return;
      }
    }
    known.push_back(microsecondsSince(start));
  }
  // Half the handshakes issued a leaf: the upper quartile of the leaf stage is the issuing half's median.
  const std::optional<FlowStageTimes::Reading> now = FlowStageTimes::read(lab.stageTimes());
  if (now && stagesBefore) {
    if (const auto issued = now->since(*stagesBefore).quantileMicroseconds(FlowStageTimes::Stage::leaf, 0.75)) {
      state.counters["issuedLeaf_us"] = *issued;
    }
  }
  state.counters["newHost_p50_us"] = median(fresh);
  state.counters["knownHost_p50_us"] = median(known);
  state.counters["leaf_us"] = median(fresh) - median(known);
  stages.report(state);
}

BENCHMARK(BM_NewConnectionDirect)->Iterations(1000)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_NewConnectionInspected)->Iterations(1000)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_NewTLSConnectionsDirect)->Iterations(400)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_NewTLSConnectionsInspected)->Iterations(400)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FirstLeafForANewHost)->Iterations(newHosts)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace corvane::inspectorlab
