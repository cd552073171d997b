// Blocklist look-ups per second on an index of 1,000,000 domains, beside a hash set of the same
// names doing the same parent-domain walk. Goal for the index: at least five times the set's rate,
// and 8,000,000 per second. Beside both, the floor: the same walk over a flat open-addressing table
// of the names' precomputed hashes (libstdc++'s string hash, half full, linear probing), which,
// like the index, keeps no names, only hashes, and reads one line of memory per name tried.
//
// Each host has three labels ("cdn.site123.com"), so every look-up tries the whole name and then
// its last two labels; half the hosts are found on the second try, half are not listed at all.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "corvane/shared/blocklist/BlocklistIndex.hpp"

namespace {

constexpr int domainCount = 1'000'000;
constexpr std::size_t hostCount = 1 << 16;

struct NameHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view name) const noexcept { return std::hash<std::string_view>{}(name); }
};
using NameSet = std::unordered_set<std::string, NameHash, std::equal_to<>>;

// The floor: hashes alone in a power-of-two table at most half full; 0 marks a free slot.
class FlatHashes {
 public:
  explicit FlatHashes(const std::vector<std::string>& names) {
    std::size_t size = 1;
    while (size < 2 * names.size()) size *= 2;
    slots_.assign(size, 0);
    mask_ = size - 1;
    for (const std::string& name : names) {
      const std::uint64_t h = hashOf(name);
      std::size_t i = h & mask_;
      while (slots_[i] != 0 && slots_[i] != h) i = (i + 1) & mask_;
      slots_[i] = h;
    }
  }
  bool contains(std::string_view name) const {
    const std::uint64_t h = hashOf(name);
    for (std::size_t i = h & mask_;; i = (i + 1) & mask_) {
      if (slots_[i] == h) return true;
      if (slots_[i] == 0) return false;
    }
  }

 private:
  static std::uint64_t hashOf(std::string_view name) {
    const std::uint64_t h = std::hash<std::string_view>{}(name);
    return h == 0 ? 1 : h;
  }
  std::vector<std::uint64_t> slots_;
  std::size_t mask_ = 0;
};

struct Fixture {
  std::vector<std::string> domains;
  std::vector<std::string> hosts;
  corvane::BlocklistIndex index;
  NameSet set;
  FlatHashes flat{{}};

  Fixture() {
    domains.reserve(domainCount);
    for (int i = 0; i < domainCount; ++i) domains.push_back("site" + std::to_string(i) + ".com");
    index = corvane::BlocklistIndex::compiled(domains);
    set = NameSet(domains.begin(), domains.end());
    flat = FlatHashes(domains);

    // Hosts are made in the order they are read, so their bytes lie in that order in memory
    // and the walk over them costs the same to both forms.
    std::mt19937 random(42);
    std::uniform_int_distribution<int> pick(0, domainCount - 1);
    std::vector<bool> listed(hostCount);
    for (std::size_t i = 0; i < hostCount; ++i) listed[i] = i % 2 == 0;
    std::shuffle(listed.begin(), listed.end(), random);
    hosts.reserve(hostCount);
    for (std::size_t i = 0; i < hostCount; ++i) {
      hosts.push_back("cdn." + std::string(listed[i] ? "site" : "other") + std::to_string(pick(random)) + ".com");
    }
  }
};

template <class Set>
bool setContains(const Set& set, std::string_view name);

// Both forms must give the same answers, or the comparison means nothing.
const Fixture& fixture() {
  static const Fixture f = [] {
    Fixture made;
    for (const auto& host : made.hosts) {
      if (made.index.contains(host) != setContains(made.set, host) ||
          made.index.contains(host) != setContains(made.flat, host)) {
        std::fprintf(stderr, "index and set disagree on %s\n", host.c_str());
        std::abort();
      }
    }
    return made;
  }();
  return f;
}

// The index's walk, over the set: the whole name, then parents of two or more labels.
template <class Set>
bool setContains(const Set& set, std::string_view name) {
  if (name.size() > 1 && name.back() == '.') name.remove_suffix(1);
  if (set.contains(name)) return true;
  for (;;) {
    const auto dot = name.find('.');
    if (dot == std::string_view::npos) return false;
    name.remove_prefix(dot + 1);
    if (name.find('.') == std::string_view::npos) return false;
    if (set.contains(name)) return true;
  }
}

void BM_BlocklistIndexContains(benchmark::State& state) {
  const auto& f = fixture();
  std::size_t i = 0;
  std::size_t hits = 0;
  for (auto _ : state) {
    hits += f.index.contains(f.hosts[i]);
    i = (i + 1) % hostCount;
  }
  benchmark::DoNotOptimize(hits);
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(BM_BlocklistIndexContains);

// The index's walk over one of the other forms, on the same hosts.
template <class Set>
void walkOver(benchmark::State& state, const Set& set) {
  const auto& f = fixture();
  std::size_t i = 0;
  std::size_t hits = 0;
  for (auto _ : state) {
    hits += setContains(set, f.hosts[i]);
    i = (i + 1) % hostCount;
  }
  benchmark::DoNotOptimize(hits);
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}

void BM_UnorderedSetContains(benchmark::State& state) { walkOver(state, fixture().set); }
BENCHMARK(BM_UnorderedSetContains);

void BM_FlatHashesContains(benchmark::State& state) { walkOver(state, fixture().flat); }
BENCHMARK(BM_FlatHashesContains);

// The memory's own floor under any such walk: reads that each wait for the one before, over
// lines spread at random through as many bytes as the index holds for a million names (its table
// of hashes, its directory and its filter), so they come from the same level of the cache. Any
// design that reads its table once per host (every name of the host looked for at once) answers
// at most items_per_second hosts a second here. In a sorted table like the index's, a listed host
// takes two such reads one after the other (where to look, then the hash) and an unlisted one at
// least one: hostsPerSecondBound, one host per 1.5 reads, is that form's bound.
void BM_DependentReadFloor(benchmark::State& state) {
  const corvane::BlocklistIndex& index = fixture().index;
  // Words of a 64-byte line.
  constexpr std::size_t lineWords = 64 / sizeof(std::size_t);
  const std::size_t bytes = index.data().size() + index.data().size() / 8 + index.data().size() / 16;
  const std::size_t lines = bytes / (lineWords * sizeof(std::size_t));
  std::vector<std::size_t> order(lines);
  for (std::size_t i = 0; i < lines; ++i) order[i] = i;
  std::shuffle(order.begin() + 1, order.end(), std::mt19937(7));
  // Each line holds the index of the next one of a single cycle through all of them.
  std::vector<std::size_t> next(lines * lineWords);
  for (std::size_t i = 0; i < lines; ++i) next[order[i] * lineWords] = order[(i + 1) % lines] * lineWords;
  std::size_t at = 0;
  for (auto _ : state) {
    at = next[at];
    benchmark::DoNotOptimize(at);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
  state.counters["hostsPerSecondBound"] =
      benchmark::Counter(static_cast<double>(state.iterations()) / 1.5, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DependentReadFloor);

}  // namespace
