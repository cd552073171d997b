// Stores and lookups per second in the expiring table, shaped like the filter's use: address
// texts as keys, a bounded table that evicts the oldest entry when full.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "corvane/shared/records/ExpiringTable.hpp"

namespace {

std::vector<std::string> addressKeys(std::size_t n) {
  std::vector<std::string> keys;
  keys.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    keys.push_back("10." + std::to_string((i >> 16) & 255) + "." + std::to_string((i >> 8) & 255) + "." +
                   std::to_string(i & 255));
  }
  return keys;
}

void storeBounded(benchmark::State& state) {
  const std::size_t capacity = static_cast<std::size_t>(state.range(0));
  const std::vector<std::string> keys = addressKeys(capacity * 4);
  corvane::ExpiringTable<std::string, std::string> table;
  double now = 0;
  std::size_t i = 0;
  for (auto _ : state) {
    const std::string& key = keys[i++ % keys.size()];
    if (!table.contains(key) && table.count() >= capacity) table.evictOldest();
    now += 0.001;
    table.set("host.example.com", key, corvane::Date{now + 300});
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(storeBounded)->Arg(1024)->Arg(65536);

void lookup(benchmark::State& state) {
  const std::size_t size = static_cast<std::size_t>(state.range(0));
  const std::vector<std::string> keys = addressKeys(size * 2);
  corvane::ExpiringTable<std::string, std::string> table;
  for (std::size_t i = 0; i < size; ++i) table.set("host.example.com", keys[i], corvane::Date{1e6});
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(table.value(keys[i++ % keys.size()], corvane::Date{0}));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(lookup)->Arg(1024)->Arg(65536);

void purgeAfterExpiry(benchmark::State& state) {
  const std::size_t size = static_cast<std::size_t>(state.range(0));
  const std::vector<std::string> keys = addressKeys(size);
  for (auto _ : state) {
    state.PauseTiming();
    corvane::ExpiringTable<std::string, std::string> table;
    for (std::size_t i = 0; i < size; ++i) table.set("h", keys[i], corvane::Date{static_cast<double>(i)});
    state.ResumeTiming();
    table.purgeExpired(corvane::Date{static_cast<double>(size)});
    benchmark::DoNotOptimize(table.count());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(size));
}
BENCHMARK(purgeAfterExpiry)->Arg(65536);

}  // namespace
