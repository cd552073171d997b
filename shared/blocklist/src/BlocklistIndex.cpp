#include "corvane/shared/blocklist/BlocklistIndex.hpp"

#include <sys/mman.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace corvane {
namespace {

constexpr std::uint64_t fnvOffsetBasis = 0xcbf29ce484222325ULL;
constexpr std::uint64_t fnvPrime = 0x100000001b3ULL;

std::uint32_t loadU32(const std::uint8_t* p) {
  std::uint32_t v;
  std::memcpy(&v, p, sizeof v);
  if constexpr (std::endian::native == std::endian::big) v = std::byteswap(v);
  return v;
}

std::uint64_t loadU64(const std::uint8_t* p) {
  std::uint64_t v;
  std::memcpy(&v, p, sizeof v);
  if constexpr (std::endian::native == std::endian::big) v = std::byteswap(v);
  return v;
}

void storeU32(std::uint8_t* p, std::uint32_t v) {
  if constexpr (std::endian::native == std::endian::big) v = std::byteswap(v);
  std::memcpy(p, &v, sizeof v);
}

void storeU64(std::uint8_t* p, std::uint64_t v) {
  if constexpr (std::endian::native == std::endian::big) v = std::byteswap(v);
  std::memcpy(p, &v, sizeof v);
}

// Bytes with A-Z folded to lower case: a look-up per byte costs fewer instructions than the
// comparison, leaving more room for the next look-ups while this one waits on memory.
constexpr std::array<std::uint8_t, 256> foldedBytes = [] {
  std::array<std::uint8_t, 256> table{};
  for (std::size_t b = 0; b < table.size(); ++b)
    table[b] = static_cast<std::uint8_t>(b >= 'A' && b <= 'Z' ? b + 32 : b);
  return table;
}();

std::uint64_t folded(char c) { return foldedBytes[static_cast<std::uint8_t>(c)]; }

std::uint64_t hashBytes(const char* p, std::size_t n) {
  std::uint64_t h = fnvOffsetBasis;
  for (std::size_t i = 0; i < n; ++i) h = (h ^ folded(p[i])) * fnvPrime;
  return h;
}

// FNV-1a of p[starts[k], end) for each k < N, starts ascending. FNV waits on its multiply for every
// byte, so the hashes advance side by side, each from its own start: N of them take about as long
// as the longest alone, and the shortest, usually the listed parent, is done first, so that its
// line can be fetched while the longer ones are still being made.
template <std::size_t N>
void hashSuffixes(const char* p, const std::size_t* starts, std::size_t end, std::uint64_t* hashes) {
  std::array<std::uint64_t, N> h;
  h.fill(fnvOffsetBasis);
  // Step J runs the first N - J names on until the shortest of them is done.
  [&]<std::size_t... J>(std::index_sequence<J...>) {
    (
        [&] {
          constexpr std::size_t running = N - J;
          std::size_t from = 0;
          if constexpr (running < N) from = end - starts[running];
          const std::size_t to = end - starts[running - 1];
          for (std::size_t t = from; t < to; ++t) {
            for (std::size_t k = 0; k < running; ++k) h[k] = (h[k] ^ folded(p[starts[k] + t])) * fnvPrime;
          }
          hashes[running - 1] = h[running - 1];
        }(),
        ...);
  }
  (std::make_index_sequence<N>{});
}

}  // namespace

// A line of the look-up table: the 16-bit fingerprints of up to 28 hashes that lie one after the
// other in the sorted table from `first` on, then how many there are and whether any hash whose
// home is this line or one before it lies in a later line (the search goes on there).
struct alignas(64) BlocklistIndexLine {
  static constexpr std::size_t slots = 28;
  std::array<std::uint16_t, slots> fingerprints;
  std::uint32_t first;
  std::uint8_t used;
  std::uint8_t spills;
  std::uint16_t unused;
};
static_assert(sizeof(BlocklistIndexLine) == 64);

namespace {

using Line = BlocklistIndexLine;
// Twenty hashes a line on average, so that one line in twenty-five spills into the next.
constexpr std::size_t hashesPerLine = 20;

// The hash's home line among `homeLines`.
std::size_t homeOf(std::uint64_t hash, std::size_t homeLines) {
  return static_cast<std::size_t>((static_cast<unsigned __int128>(hash) * homeLines) >> 64);
}

// Sixteen bits of the hash for its slot: taken from all its bits, since the top ones are about the
// same for every hash of a line (they chose it).
std::uint16_t fingerprintOf(std::uint64_t hash) {
  return static_cast<std::uint16_t>((hash * 0x9e3779b97f4a7c15ULL) >> 48);
}

// The used slots of the line holding the fingerprint, one bit each.
std::uint32_t slotsHolding(const Line& line, std::uint16_t fingerprint) {
  std::uint32_t bits = 0;
#if defined(__SSE2__)
  // The fourth vector holds the last four fingerprints and the line's other fields, which the mask
  // of used slots (28 at most) drops.
  const __m128i want = _mm_set1_epi16(static_cast<short>(fingerprint));
  const auto* v = reinterpret_cast<const __m128i*>(&line);
  const __m128i low =
      _mm_packs_epi16(_mm_cmpeq_epi16(_mm_load_si128(v), want), _mm_cmpeq_epi16(_mm_load_si128(v + 1), want));
  const __m128i high =
      _mm_packs_epi16(_mm_cmpeq_epi16(_mm_load_si128(v + 2), want), _mm_cmpeq_epi16(_mm_load_si128(v + 3), want));
  bits =
      static_cast<std::uint32_t>(_mm_movemask_epi8(low)) | (static_cast<std::uint32_t>(_mm_movemask_epi8(high)) << 16);
#else
  for (std::size_t k = 0; k < Line::slots; ++k) bits |= std::uint32_t{line.fingerprints[k] == fingerprint} << k;
#endif
  return bits & ((std::uint32_t{1} << line.used) - 1);
}

// Memory for the look-up table and the hashes behind it, on huge pages where the kernel gives
// them: look-ups land on random lines of megabytes, and with 4 KiB pages most of them would also
// miss the TLB (a walk of nested page tables under a hypervisor).
std::shared_ptr<Line> allocateLines(std::size_t lines, std::size_t hashes) {
  constexpr std::size_t hugePage = std::size_t{2} << 20;
  const std::size_t bytes = lines * sizeof(Line) + hashes * sizeof(std::uint64_t);
  const std::size_t alignment = bytes >= hugePage ? hugePage : sizeof(Line);
  const std::size_t rounded = (bytes + alignment - 1) / alignment * alignment;
  void* memory = std::aligned_alloc(alignment, rounded);
  if (memory == nullptr) throw std::bad_alloc();
  if (alignment == hugePage) ::madvise(memory, rounded, MADV_HUGEPAGE);
  std::memset(memory, 0, rounded);
  return std::shared_ptr<Line>(static_cast<Line*>(memory), [](Line* p) { std::free(p); });
}

// The count from a valid header, or none.
std::optional<std::size_t> headerCount(const std::uint8_t* p, std::size_t size) {
  if (p == nullptr || size < BlocklistIndex::headerSize) return std::nullopt;
  if (loadU32(p) != BlocklistIndex::magic || loadU32(p + 4) != BlocklistIndex::version) return std::nullopt;
  const std::size_t count = loadU32(p + 8);
  if ((size - BlocklistIndex::headerSize) / 8 < count) return std::nullopt;
  return count;
}

}  // namespace

BlocklistIndex::BlocklistIndex(std::shared_ptr<const std::uint8_t> bytes, std::size_t size, std::size_t count)
    : bytes_(std::move(bytes)), size_(size), count_(count) {
  if (count_ == 0) return;
  const std::uint8_t* table = bytes_.get() + headerSize;
  homeLines_ = (count_ + hashesPerLine - 1) / hashesPerLine;
  // Each hash, in the table's order, takes the first free slot from its home line's start on.
  // Where the last lands says how many lines there are; the farthest line that the hashes of each
  // home reach says which lines spill. Nothing here needs the table sorted: out of order, a hash
  // still lies at or after its home, and its search still reaches it.
  std::size_t slot = 0;
  for (std::size_t i = 0; i < count_; ++i)
    slot = std::max(homeOf(loadU64(table + i * 8), homeLines_) * Line::slots, slot) + 1;
  lineCount_ = std::max((slot + Line::slots - 1) / Line::slots, homeLines_);
  std::shared_ptr<Line> lines = allocateLines(lineCount_, count_);
  // The table's hashes are copied after the lines: read where a fingerprint matches, they too
  // should cost one miss, not a miss and a page walk as the file's small pages would.
  auto* hashes = reinterpret_cast<std::uint64_t*>(lines.get() + lineCount_);
  std::vector<std::uint32_t> reach(homeLines_, 0);
  slot = 0;
  for (std::size_t i = 0; i < count_; ++i) {
    const std::uint64_t h = loadU64(table + i * 8);
    hashes[i] = h;
    const std::size_t home = homeOf(h, homeLines_);
    slot = std::max(home * Line::slots, slot);
    Line& line = lines.get()[slot / Line::slots];
    const std::size_t k = slot % Line::slots;
    if (k == 0) line.first = static_cast<std::uint32_t>(i);
    line.fingerprints[k] = fingerprintOf(h);
    line.used = static_cast<std::uint8_t>(k + 1);
    reach[home] = std::max(reach[home], static_cast<std::uint32_t>(slot / Line::slots));
    ++slot;
  }
  std::size_t farthest = 0;
  for (std::size_t m = 0; m < lineCount_; ++m) {
    if (m < homeLines_) farthest = std::max<std::size_t>(farthest, reach[m]);
    lines.get()[m].spills = farthest > m;
  }
  hashes_ = hashes;
  lines_ = std::move(lines);
}

std::size_t BlocklistIndex::lookupTableBytes() const { return lineCount_ * sizeof(Line); }

std::size_t BlocklistIndex::lookupHashesBytes() const { return count_ * sizeof(std::uint64_t); }

std::uint64_t BlocklistIndex::hash(std::string_view name) { return hashBytes(name.data(), name.size()); }

bool BlocklistIndex::containsHash(std::uint64_t h) const { return containsAny({&h, 1}); }

bool BlocklistIndex::containsAny(std::span<const std::uint64_t> hashes) const {
  if (count_ == 0) return false;
  for (std::size_t at = 0; at < hashes.size(); at += maxBatch) {
    if (batchListed(hashes.data() + at, std::min(maxBatch, hashes.size() - at))) return true;
  }
  return false;
}

bool BlocklistIndex::batchListed(const std::uint64_t* hashes, std::size_t n) const {
  // Every line is asked for before any is read, so the host waits on the table once for all its
  // names; only a name whose fingerprint is there reads the hash behind it.
  std::array<const Line*, maxBatch> lines;
  for (std::size_t k = 0; k < n; ++k) {
    lines[k] = lines_.get() + homeOf(hashes[k], homeLines_);
    __builtin_prefetch(lines[k]);
  }
  // Whether a fingerprint matched, and whether its hash did, is as likely one way as the other
  // and known only when memory answers, so the answer is computed rather than branched on: a
  // mispredicted branch there would throw away the work on the next look-ups that the processor
  // has done meanwhile. Where no fingerprint matched, the first hash is read instead, from the
  // cache; further matches and spilled lines are rare and taken apart.
  bool found = false;
  for (std::size_t k = 0; k < n; ++k) {
    const std::uint16_t fingerprint = fingerprintOf(hashes[k]);
    const Line* line = lines[k];
    for (;;) {
      const std::uint32_t bits = slotsHolding(*line, fingerprint);
      const std::size_t first = (line->first + std::countr_zero(bits | 0x80000000U)) & -std::size_t{bits != 0};
      found |= (bits != 0) & (hashes_[first] == hashes[k]);
      for (std::uint32_t more = bits & (bits - 1); more != 0; more &= more - 1) [[unlikely]] {
          found |= hashes_[line->first + std::countr_zero(more)] == hashes[k];
        }
      if (!line->spills) [[likely]]
        break;
      ++line;
    }
  }
  return found;
}

bool BlocklistIndex::suffixesListed(const char* p, const std::size_t* starts, std::size_t n, std::size_t end) const {
  std::array<std::uint64_t, maxBatch> hashes;
  switch (n) {
    case 1: hashSuffixes<1>(p, starts, end, hashes.data()); break;
    case 2: hashSuffixes<2>(p, starts, end, hashes.data()); break;
    case 3: hashSuffixes<3>(p, starts, end, hashes.data()); break;
    case 4: hashSuffixes<4>(p, starts, end, hashes.data()); break;
    case 5: hashSuffixes<5>(p, starts, end, hashes.data()); break;
    case 6: hashSuffixes<6>(p, starts, end, hashes.data()); break;
    case 7: hashSuffixes<7>(p, starts, end, hashes.data()); break;
    case 8: hashSuffixes<8>(p, starts, end, hashes.data()); break;
    default: return false;
  }
  return batchListed(hashes.data(), n);
}

bool BlocklistIndex::contains(std::string_view host) const {
  if (count_ == 0) return false;
  std::size_t end = host.size();
  if (end >= 2 && host[end - 1] == '.') --end;
  if (end == 0) return containsHash(fnvOffsetBasis);
  // The name, then its parent domains of two or more labels, longest first: the name after each
  // dot but the last. The last label alone is never tried.
  const char* p = host.data();
  std::array<std::size_t, maxBatch> starts;
  std::size_t n = 0;
  starts[n++] = 0;
  std::size_t dot = end;
  for (std::size_t i = 0; i < end; ++i) {
    if (p[i] != '.') continue;
    if (dot != end) {
      if (n == maxBatch) {
        if (suffixesListed(p, starts.data(), n, end)) return true;
        n = 0;
      }
      starts[n++] = dot + 1;
    }
    dot = i;
  }
  return suffixesListed(p, starts.data(), n, end);
}

std::optional<BlocklistIndex> BlocklistIndex::parse(std::shared_ptr<const std::uint8_t> bytes, std::size_t size) {
  const auto count = headerCount(bytes.get(), size);
  if (!count) return std::nullopt;
  return BlocklistIndex(std::move(bytes), size, *count);
}

std::optional<BlocklistIndex> BlocklistIndex::parse(std::vector<std::uint8_t> bytes) {
  auto owner = std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes));
  const std::size_t size = owner->size();
  return parse(std::shared_ptr<const std::uint8_t>(owner, owner->data()), size);
}

std::optional<BlocklistIndex> BlocklistIndex::map(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  if (st.st_size < static_cast<off_t>(headerSize)) return std::nullopt;
  const auto size = static_cast<std::size_t>(st.st_size);
  void* address = ::mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0);
  if (address == MAP_FAILED) return std::nullopt;
  std::shared_ptr<const std::uint8_t> bytes(static_cast<const std::uint8_t*>(address), [size](const std::uint8_t* p) {
    ::munmap(const_cast<std::uint8_t*>(p), size);
  });
  return parse(std::move(bytes), size);
}

bool BlocklistIndex::isSorted(std::span<const std::uint8_t> bytes, std::size_t count) {
  if (bytes.size() < headerSize || (bytes.size() - headerSize) / 8 < count) return false;
  const std::uint8_t* table = bytes.data() + headerSize;
  for (std::size_t i = 1; i < count; ++i) {
    if (loadU64(table + (i - 1) * 8) >= loadU64(table + i * 8)) return false;
  }
  return true;
}

std::vector<std::uint8_t> BlocklistIndex::make(std::span<const std::uint64_t> sortedHashes) {
  if (sortedHashes.size() > std::numeric_limits<std::uint32_t>::max()) {
    throw std::length_error("a blocklist index holds at most 4294967295 hashes");
  }
  std::vector<std::uint8_t> bytes(headerSize + 8 * sortedHashes.size());
  storeU32(bytes.data(), magic);
  storeU32(bytes.data() + 4, version);
  storeU32(bytes.data() + 8, static_cast<std::uint32_t>(sortedHashes.size()));
  storeU32(bytes.data() + 12, 0);
  for (std::size_t i = 0; i < sortedHashes.size(); ++i) storeU64(bytes.data() + headerSize + 8 * i, sortedHashes[i]);
  return bytes;
}

BlocklistIndex BlocklistIndex::fromHashes(std::vector<std::uint64_t> hashes) {
  std::sort(hashes.begin(), hashes.end());
  hashes.erase(std::unique(hashes.begin(), hashes.end()), hashes.end());
  return parse(make(hashes)).value();
}

}  // namespace corvane
