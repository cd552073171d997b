// Blocklist look-ups per second on an index of 1,000,000 domains, beside a hash set of the same
// names doing the same parent-domain walk. Goal for the index: at least five times the set's rate,
// and 8,000,000 per second. Beside both, the same walk over a flat open-addressing table of the
// names' precomputed hashes (libstdc++'s string hash, half full, linear probing), which, like the
// index, keeps no names, only hashes, and reads one line of memory per name tried; and the
// memory's floors, the index's reads alone (at the end).
//
// Each host has three labels ("cdn.site123.com"), so every look-up tries the whole name and then
// its last two labels; half the hosts are found on the second try, half are not listed at all.

#include <benchmark/benchmark.h>
#include <sys/mman.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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
  // Whether each host's parent is listed.
  std::vector<bool> listed;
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
    listed.resize(hostCount);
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

// The memory's own floors under the index: the reads it makes, with no hashing and no search. For
// each name it tries (here two a host, the whole name and its parent) the index reads a line of
// its table of fingerprints, the two lines at once; where a fingerprint matches (the listed
// parent) it then reads the hash behind it in its copy of the hashes. (A line in twenty-five
// spills into the next, and an unlisted name in three thousand matches a fingerprint: left out.)
// The floors make these reads, at random, in two tables of the same sizes, also on huge pages.
class FloorTable {
 public:
  static constexpr std::size_t lineWords = 64 / sizeof(std::size_t);

  // Each line holds the start of the next line of one cycle through all of them, in random order.
  FloorTable(std::size_t bytes, unsigned seed) : lines_(std::max<std::size_t>(bytes / 64, 2)) {
    constexpr std::size_t hugePage = std::size_t{2} << 20;
    const std::size_t rounded = (lines_ * 64 + hugePage - 1) / hugePage * hugePage;
    words_ = static_cast<std::size_t*>(std::aligned_alloc(hugePage, rounded));
    if (words_ == nullptr) std::abort();
    ::madvise(words_, rounded, MADV_HUGEPAGE);
    std::memset(words_, 0, rounded);
    std::vector<std::size_t> order(lines_);
    for (std::size_t i = 0; i < lines_; ++i) order[i] = i;
    std::shuffle(order.begin() + 1, order.end(), std::mt19937(seed));
    for (std::size_t i = 0; i < lines_; ++i) words_[order[i] * lineWords] = order[(i + 1) % lines_] * lineWords;
  }
  ~FloorTable() { std::free(words_); }
  FloorTable(const FloorTable&) = delete;
  FloorTable& operator=(const FloorTable&) = delete;

  std::size_t lines() const { return lines_; }
  const std::size_t* words() const { return words_; }

 private:
  std::size_t lines_;
  std::size_t* words_;
};

struct FloorTables {
  FloorTable lines{fixture().index.lookupTableBytes(), 7};
  FloorTable hashes{fixture().index.lookupHashesBytes(), 8};
};

const FloorTables& floorTables() {
  static const FloorTables tables;
  return tables;
}

// Each host's reads wait for the previous host's: the hosts a second of a design that makes these
// reads when one host's look-up cannot start before the last one's ends. A word's top bit is never
// set, so `x >> 63` is zero but makes a read wait for x. An unlisted host reads the first line of
// the hashes' table, from the cache, as the index does.
void BM_DependentReadFloor(benchmark::State& state) {
  const auto& f = fixture();
  const std::size_t* lines = floorTables().lines.words();
  const std::size_t* hashes = floorTables().hashes.words();
  std::size_t a = 0;
  std::size_t b = floorTables().lines.lines() / 2 * FloorTable::lineWords;
  std::size_t c = 0;
  std::size_t i = 0;
  for (auto _ : state) {
    a = lines[a | (c >> 63)];
    b = lines[b | (c >> 63)];
    // A listed host moves on along the hashes' cycle; an unlisted one reads line 0 and stays.
    const std::size_t listed = -std::size_t{f.listed[i]};
    const std::size_t read = hashes[(c | ((a | b) >> 63)) & listed];
    c = (read & listed) | ((c | (read >> 63)) & ~listed);
    benchmark::DoNotOptimize(c);
    i = (i + 1) % hostCount;
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(BM_DependentReadFloor);

// The same reads with every address known before the loop, so that, as with the index's look-ups
// of different hosts, no host waits for another's reads: the floor when the processor overlaps the
// hosts as far as it can.
void BM_IndependentReadFloor(benchmark::State& state) {
  const auto& f = fixture();
  const FloorTables& tables = floorTables();
  std::vector<std::array<std::size_t, 3>> at(hostCount);
  std::mt19937_64 random(11);
  for (std::size_t i = 0; i < hostCount; ++i) {
    at[i] = {(random() % tables.lines.lines()) * FloorTable::lineWords,
             (random() % tables.lines.lines()) * FloorTable::lineWords,
             f.listed[i] ? (random() % tables.hashes.lines()) * FloorTable::lineWords : 0};
  }
  const std::size_t* lines = tables.lines.words();
  const std::size_t* hashes = tables.hashes.words();
  std::size_t i = 0;
  std::size_t sum = 0;
  for (auto _ : state) {
    sum += lines[at[i][0]] + lines[at[i][1]] + hashes[at[i][2]];
    i = (i + 1) % hostCount;
  }
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(BM_IndependentReadFloor);

}  // namespace
