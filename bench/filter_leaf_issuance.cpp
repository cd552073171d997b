// Leaf certificates issued per second by the Inspector's authority: cold (a new host, so a leaf
// is built, signed and parsed back; optionally with a new leaf key as well) and from the cache.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "corvane/filter/inspector/authority/InspectorCA.hpp"
#include "corvane/platform/linux/FileKeychain.hpp"

namespace corvane {
namespace {

const Date now = Date::fromUnix(1767225600);

struct MemoryAuthority {
  std::shared_ptr<MemoryKeyStore> leafKeys = std::make_shared<MemoryKeyStore>();
  InspectorCA ca{std::make_shared<MemoryKeyStore>(), leafKeys, std::make_shared<MemoryAuthorityRecordStore>(), "Bench"};
  MemoryAuthority() { (void)ca.ensureAuthority(now); }
};

std::string host(std::int64_t i) { return "host" + std::to_string(i) + ".bench.test"; }

void LeafIssuanceCold(benchmark::State& state) {
  MemoryAuthority a;
  std::int64_t i = 0;
  for (auto _ : state) {
    auto leaf = a.ca.issueLeaf(host(i++), now);
    if (!leaf) state.SkipWithError("issuance failed");
    benchmark::DoNotOptimize(leaf);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(LeafIssuanceCold);

// Every issuance also makes the leaf key, as the first one after a reset does.
void LeafIssuanceColdWithNewKey(benchmark::State& state) {
  MemoryAuthority a;
  std::int64_t i = 0;
  for (auto _ : state) {
    (void)a.leafKeys->deleteSigner();
    auto leaf = a.ca.issueLeaf(host(i++), now);
    if (!leaf) state.SkipWithError("issuance failed");
    benchmark::DoNotOptimize(leaf);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(LeafIssuanceColdWithNewKey);

void LeafIssuanceCached(benchmark::State& state) {
  MemoryAuthority a;
  for (int i = 0; i < 64; ++i) (void)a.ca.issueLeaf(host(i), now);
  std::int64_t i = 0;
  for (auto _ : state) {
    auto leaf = a.ca.issueLeaf(host(i++ & 63), now);
    benchmark::DoNotOptimize(leaf);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(LeafIssuanceCached);

void LeafCacheLookup(benchmark::State& state) {
  LeafCertificateCache cache;
  const std::vector<std::uint8_t> authority(20, 0xAB);
  std::vector<std::string> keys;
  for (int i = 0; i < 64; ++i) {
    keys.push_back(host(i));
    cache.insert(IssuedLeaf{keys.back(), std::vector<std::uint8_t>(450, 0x30), now + 7 * 86400.0}, keys.back(),
                 authority);
  }
  std::size_t i = 0;
  for (auto _ : state) {
    auto leaf = cache.leaf(keys[i++ & 63], authority, now);
    benchmark::DoNotOptimize(leaf);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(LeafCacheLookup);

// The filter's own stores: the record file and the keychain's key files are read on every call.
struct FileAuthority {
  std::filesystem::path folder;
  std::unique_ptr<InspectorCA> ca;
  FileAuthority() {
    std::string pattern = (std::filesystem::temp_directory_path() / "corvane-bench-XXXXXX").string();
    folder = ::mkdtemp(pattern.data());
    ca = InspectorCA::production(std::make_shared<FileKeychain>(folder / "keychain"), folder / "group", "Bench");
    (void)ca->ensureAuthority(now);
  }
  ~FileAuthority() {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
};

void LeafIssuanceColdKeychain(benchmark::State& state) {
  FileAuthority a;
  std::int64_t i = 0;
  for (auto _ : state) {
    auto leaf = a.ca->issueLeaf(host(i++), now);
    if (!leaf) state.SkipWithError("issuance failed");
    benchmark::DoNotOptimize(leaf);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(LeafIssuanceColdKeychain);

void LeafIssuanceCachedKeychain(benchmark::State& state) {
  FileAuthority a;
  (void)a.ca->issueLeaf(host(0), now);
  for (auto _ : state) {
    auto leaf = a.ca->issueLeaf(host(0), now);
    benchmark::DoNotOptimize(leaf);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(LeafIssuanceCachedKeychain);

}  // namespace
}  // namespace corvane
