// Hostname cache look-ups per second on one thread and on eight, beside plain baselines in the
// same run: an unordered map to names under one mutex, keyed by the canonical address text (the
// straightforward form) or by the parsed, unmapped address (the cache's own key). All take the
// address text a flow arrives with and turn it into the key before the lock, so against the
// second baseline the difference is the cache's own work (partitions, expiry, read promotion).
// Nothing expires during a run.

#include <benchmark/benchmark.h>

#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "corvane/shared/dns/DNSMessage.hpp"
#include "corvane/shared/dns/HostnameCache.hpp"
#include "corvane/shared/records/IPAddress.hpp"

namespace {

using corvane::Date;

const Date now{700000000};
constexpr std::size_t programs = 64;
// Working sets that fit the read half of each partition, so every look-up in a run hits.
constexpr std::size_t perProgram = 256;
constexpr std::size_t global = 2048;

std::string address(std::size_t i) {
  return "10." + std::to_string((i >> 16) & 255) + "." + std::to_string((i >> 8) & 255) + "." + std::to_string(i & 255);
}
std::string hostname(std::size_t i) { return "host" + std::to_string(i) + ".example.com"; }
std::string programKey(std::size_t p) { return "signed:com.example.app" + std::to_string(p) + "|ABCDE12345"; }

corvane::DNSResponse answer(std::size_t i) {
  corvane::DNSResponse response;
  response.questions.push_back({hostname(i), 1, 1});
  response.answers.push_back({hostname(i), 1, 1, 3600, corvane::DNSRecordData::address(address(i))});
  return response;
}

struct Fixture {
  corvane::HostnameCache cache{corvane::HostnameCache::filterGlobalCapacity};
  std::vector<std::string> keys;
  std::vector<std::string> addresses;        // addresses[p * perProgram + i]: program p's own
  std::vector<std::string> globalAddresses;  // recorded for every program
  std::vector<std::string> unknown;

  std::mutex textMutex;
  std::unordered_map<std::string, std::string> byText;
  std::mutex addressMutex;
  std::unordered_map<corvane::IPAddress, std::string> byAddress;

  void addBaseline(std::size_t n) {
    byText.emplace(address(n), hostname(n));
    byAddress.emplace(*corvane::IPAddress::parse(address(n)), hostname(n));
  }

  Fixture() {
    for (std::size_t p = 0; p < programs; ++p) {
      keys.push_back(programKey(p));
      for (std::size_t i = 0; i < perProgram; ++i) {
        const std::size_t n = p * perProgram + i;
        addresses.push_back(address(n));
        cache.record(answer(n), keys.back(), now);
        addBaseline(n);
      }
    }
    for (std::size_t i = 0; i < global; ++i) {
      const std::size_t n = 1'000'000 + i;
      globalAddresses.push_back(address(n));
      cache.record(answer(n), std::nullopt, now);
      addBaseline(n);
    }
    for (std::size_t i = 0; i < 4096; ++i) unknown.push_back(address(2'000'000 + i));
    // The first read promotes each entry; runs then measure the steady state.
    for (std::size_t n = 0; n < addresses.size(); ++n) cache.hostname(addresses[n], keys[n / perProgram], now);
    for (const std::string& a : globalAddresses) cache.hostname(a, std::nullopt, now);
  }

  std::optional<std::string> textLookup(const std::string& text) {
    std::optional<std::string> key = corvane::IPAddress::canonicalText(text);
    if (!key) return std::nullopt;
    std::lock_guard lock(textMutex);
    auto it = byText.find(*key);
    if (it == byText.end()) return std::nullopt;
    return it->second;
  }

  std::optional<std::string> addressLookup(const std::string& text) {
    std::optional<corvane::IPAddress> key = corvane::IPAddress::parse(text);
    if (!key) return std::nullopt;
    std::lock_guard lock(addressMutex);
    auto it = byAddress.find(key->unmapped());
    if (it == byAddress.end()) return std::nullopt;
    return it->second;
  }
};

Fixture& fixture() {
  static Fixture shared;
  return shared;
}

// Each thread plays one program and reads its own names.
void cacheProgramHit(benchmark::State& state) {
  Fixture& f = fixture();
  const std::size_t p = static_cast<std::size_t>(state.thread_index()) % programs;
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(f.cache.hostname(f.addresses[p * perProgram + i++ % perProgram], f.keys[p], now));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(cacheProgramHit)->Threads(1)->Threads(8)->UseRealTime();

// A program's look-up that misses its own partition and finds the global name.
void cacheGlobalFallback(benchmark::State& state) {
  Fixture& f = fixture();
  const std::size_t p = static_cast<std::size_t>(state.thread_index()) % programs;
  std::size_t i = static_cast<std::size_t>(state.thread_index()) * 97;
  for (auto _ : state) {
    benchmark::DoNotOptimize(f.cache.hostname(f.globalAddresses[i++ % global], f.keys[p], now));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(cacheGlobalFallback)->Threads(1)->Threads(8)->UseRealTime();

// An address nobody resolved: both partitions probed, nothing found.
void cacheMiss(benchmark::State& state) {
  Fixture& f = fixture();
  const std::size_t p = static_cast<std::size_t>(state.thread_index()) % programs;
  std::size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(f.cache.hostname(f.unknown[i++ % f.unknown.size()], f.keys[p], now));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(cacheMiss)->Threads(1)->Threads(8)->UseRealTime();

template <std::optional<std::string> (Fixture::*lookup)(const std::string&)>
void baselineHit(benchmark::State& state) {
  Fixture& f = fixture();
  const std::size_t p = static_cast<std::size_t>(state.thread_index()) % programs;
  std::size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize((f.*lookup)(f.addresses[p * perProgram + i++ % perProgram]));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(baselineHit<&Fixture::textLookup>)->Name("baselineTextKeyHit")->Threads(1)->Threads(8)->UseRealTime();
BENCHMARK(baselineHit<&Fixture::addressLookup>)->Name("baselineAddressKeyHit")->Threads(1)->Threads(8)->UseRealTime();

template <std::optional<std::string> (Fixture::*lookup)(const std::string&)>
void baselineMiss(benchmark::State& state) {
  Fixture& f = fixture();
  std::size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize((f.*lookup)(f.unknown[i++ % f.unknown.size()]));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(baselineMiss<&Fixture::textLookup>)->Name("baselineTextKeyMiss")->Threads(1)->Threads(8)->UseRealTime();
BENCHMARK(baselineMiss<&Fixture::addressLookup>)->Name("baselineAddressKeyMiss")->Threads(1)->Threads(8)->UseRealTime();

}  // namespace
