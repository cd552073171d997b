#include "corvane/platform/linux/FlowStageTimes.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <bit>
#include <cerrno>
#include <cstring>

#include "corvane/platform/helpers/FileDescriptor.hpp"

namespace corvane {
namespace {

constexpr std::uint64_t magic = 0x31534547'41545356;  // "VSTAGES1"
constexpr std::uint64_t shape = (FlowStageTimes::stageCount << 16) | FlowStageTimes::bucketCount;
constexpr std::size_t headerWords = 2;
constexpr std::size_t fileSize =
    (headerWords + FlowStageTimes::stageCount * FlowStageTimes::bucketCount) * sizeof(std::uint64_t);
// Buckets count tenths of a microsecond, 16 to an octave.
constexpr std::int64_t unitNanoseconds = 100;
constexpr unsigned subBuckets = 16;

std::uint64_t* slots(void* map) { return static_cast<std::uint64_t*>(map); }

}  // namespace

std::string_view FlowStageTimes::name(Stage stage) {
  switch (stage) {
    case Stage::queueRead: return "queue read";
    case Stage::handoff: return "handoff";
    case Stage::attribution: return "attribution";
    case Stage::token: return "token";
    case Stage::identity: return "identity";
    case Stage::decision: return "decision";
    case Stage::event: return "event";
    case Stage::verdict: return "verdict write";
    case Stage::total: return "total";
    case Stage::proxyOwner: return "proxy owner";
    case Stage::leaf: return "leaf";
    case Stage::upstream: return "upstream";
    case Stage::programTLS: return "program TLS";
  }
  return "?";
}

std::size_t FlowStageTimes::bucketOf(std::chrono::nanoseconds duration) {
  const std::int64_t ticks = duration.count() / unitNanoseconds;
  if (ticks <= 0) return 0;
  const auto units = static_cast<std::uint64_t>(ticks);
  if (units < subBuckets) return static_cast<std::size_t>(units);
  const int width = std::bit_width(units);
  const std::uint64_t top = units >> (width - 5);
  const std::size_t bucket =
      subBuckets * static_cast<std::size_t>(width - 4) + static_cast<std::size_t>(top - subBuckets);
  return bucket < bucketCount ? bucket : bucketCount - 1;
}

std::chrono::nanoseconds FlowStageTimes::bucketStart(std::size_t bucket) {
  if (bucket < subBuckets) return std::chrono::nanoseconds(static_cast<std::int64_t>(bucket) * unitNanoseconds);
  const std::size_t width = bucket / subBuckets + 4;
  const std::uint64_t top = bucket % subBuckets + subBuckets;
  return std::chrono::nanoseconds(static_cast<std::int64_t>(top << (width - 5)) * unitNanoseconds);
}

std::chrono::nanoseconds FlowStageTimes::now() {
  timespec time{};
  ::clock_gettime(CLOCK_MONOTONIC, &time);
  return std::chrono::seconds(time.tv_sec) + std::chrono::nanoseconds(time.tv_nsec);
}

std::expected<std::shared_ptr<FlowStageTimes>, std::string> FlowStageTimes::create(const std::filesystem::path& path) {
  const FileDescriptor fd(::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644));
  auto failed = [&](const char* step) {
    return std::unexpected("The stage times file " + path.string() + " could not be made (" + step + ": " +
                           std::strerror(errno) + ").");
  };
  if (!fd) return failed("open");
  if (::ftruncate(fd.get(), static_cast<off_t>(fileSize)) != 0) return failed("size");
  void* map = ::mmap(nullptr, fileSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd.get(), 0);
  if (map == MAP_FAILED) return failed("map");
  slots(map)[1] = shape;
  std::atomic_ref<std::uint64_t>(slots(map)[0]).store(magic, std::memory_order_release);
  return std::shared_ptr<FlowStageTimes>(new FlowStageTimes(map, fileSize));
}

std::optional<FlowStageTimes::Reading> FlowStageTimes::read(const std::filesystem::path& path) {
  const FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
  struct ::stat info {};
  if (!fd || ::fstat(fd.get(), &info) != 0 || static_cast<std::size_t>(info.st_size) != fileSize) return std::nullopt;
  void* map = ::mmap(nullptr, fileSize, PROT_READ, MAP_SHARED, fd.get(), 0);
  if (map == MAP_FAILED) return std::nullopt;
  const std::uint64_t* words = slots(map);
  std::optional<Reading> reading;
  if (__atomic_load_n(&words[0], __ATOMIC_ACQUIRE) == magic && words[1] == shape) {
    reading.emplace();
    for (std::size_t stage = 0; stage < stageCount; ++stage) {
      for (std::size_t bucket = 0; bucket < bucketCount; ++bucket) {
        reading->counts[stage][bucket] =
            __atomic_load_n(&words[headerWords + stage * bucketCount + bucket], __ATOMIC_RELAXED);
      }
    }
  }
  ::munmap(map, fileSize);
  return reading;
}

FlowStageTimes::FlowStageTimes(void* map, std::size_t size) : map_(map), size_(size) {}

FlowStageTimes::~FlowStageTimes() { ::munmap(map_, size_); }

void FlowStageTimes::record(Stage stage, std::chrono::nanoseconds duration) {
  std::uint64_t& slot = slots(map_)[headerWords + static_cast<std::size_t>(stage) * bucketCount + bucketOf(duration)];
  std::atomic_ref<std::uint64_t>(slot).fetch_add(1, std::memory_order_relaxed);
}

FlowStageTimes::Reading FlowStageTimes::Reading::since(const Reading& earlier) const {
  Reading difference;
  for (std::size_t stage = 0; stage < stageCount; ++stage) {
    for (std::size_t bucket = 0; bucket < bucketCount; ++bucket) {
      const std::uint64_t now = counts[stage][bucket];
      const std::uint64_t before = earlier.counts[stage][bucket];
      difference.counts[stage][bucket] = now >= before ? now - before : 0;
    }
  }
  return difference;
}

std::uint64_t FlowStageTimes::Reading::count(Stage stage) const {
  std::uint64_t total = 0;
  for (const std::uint64_t n : counts[static_cast<std::size_t>(stage)]) total += n;
  return total;
}

std::optional<double> FlowStageTimes::Reading::quantileMicroseconds(Stage stage, double q) const {
  const std::uint64_t total = count(stage);
  if (total == 0) return std::nullopt;
  const double wanted = q <= 0 ? 1 : q >= 1 ? static_cast<double>(total) : q * static_cast<double>(total);
  std::uint64_t seen = 0;
  const auto& buckets = counts[static_cast<std::size_t>(stage)];
  for (std::size_t bucket = 0; bucket < bucketCount; ++bucket) {
    if (buckets[bucket] == 0) continue;
    const std::uint64_t before = seen;
    seen += buckets[bucket];
    if (static_cast<double>(seen) < wanted) continue;
    // Spread evenly across the bucket.
    const double start = static_cast<double>(bucketStart(bucket).count());
    const double end = bucket + 1 < bucketCount ? static_cast<double>(bucketStart(bucket + 1).count()) : start;
    const double share = (wanted - static_cast<double>(before)) / static_cast<double>(buckets[bucket]);
    return (start + (end - start) * share) / 1000.0;
  }
  return static_cast<double>(bucketStart(bucketCount - 1).count()) / 1000.0;
}

}  // namespace corvane
