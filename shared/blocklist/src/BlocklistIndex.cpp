#include "corvane/shared/blocklist/BlocklistIndex.hpp"

#include <sys/mman.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <limits>
#include <stdexcept>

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

std::uint64_t hashBytes(const char* p, std::size_t n) {
  std::uint64_t h = fnvOffsetBasis;
  for (std::size_t i = 0; i < n; ++i) {
    auto b = static_cast<std::uint8_t>(p[i]);
    if (b >= 'A' && b <= 'Z') b = static_cast<std::uint8_t>(b + ('a' - 'A'));
    h ^= b;
    h *= fnvPrime;
  }
  return h;
}

// The filter's word and bits for a hash: the hash is mixed first (FNV's bits are not all equally
// spread), its top bits choose the word and four 6-bit fields of the rest the bits in it.
struct FilterProbe {
  std::size_t word;
  std::uint64_t bits;
};

FilterProbe filterProbe(std::uint64_t hash, unsigned wordBits) {
  std::uint64_t mixed = hash;
  mixed = (mixed ^ (mixed >> 30)) * 0xbf58476d1ce4e5b9ULL;
  mixed = (mixed ^ (mixed >> 27)) * 0x94d049bb133111ebULL;
  mixed ^= mixed >> 31;
  const std::size_t word = wordBits == 0 ? 0 : static_cast<std::size_t>(mixed >> (64 - wordBits));
  const std::uint64_t bits = (1ULL << (mixed & 63)) | (1ULL << ((mixed >> 6) & 63)) | (1ULL << ((mixed >> 12) & 63)) |
                             (1ULL << ((mixed >> 18) & 63));
  return {word, bits};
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
  // Hashes are spread evenly, so a bucket of the top bits holds about bucketHashes of them. The
  // entries are counted, not searched for: an unsorted table still gives ranges within its bytes.
  directoryBits_ = static_cast<unsigned>(std::bit_width(count_ / bucketHashes));
  const unsigned shift = 64 - directoryBits_;
  auto directory = std::make_shared<std::vector<std::uint32_t>>((std::size_t{1} << directoryBits_) + 1, 0);
  const std::uint8_t* table = bytes_.get() + headerSize;
  if (directoryBits_ > 0) {
    for (std::size_t i = 0; i < count_; ++i) ++(*directory)[(loadU64(table + i * 8) >> shift) + 1];
  } else {
    (*directory)[1] = static_cast<std::uint32_t>(count_);
  }
  for (std::size_t b = 1; b < directory->size(); ++b) (*directory)[b] += (*directory)[b - 1];
  directory_ = std::move(directory);

  // One word for every four to eight hashes: half a word's bits set, so four of them are all set
  // for about one unlisted hash in forty.
  filterBits_ = static_cast<unsigned>(std::bit_width(count_ / 8));
  auto filter = std::make_shared<std::vector<std::uint64_t>>(std::size_t{1} << filterBits_, 0);
  for (std::size_t i = 0; i < count_; ++i) {
    const FilterProbe probe = filterProbe(loadU64(table + i * 8), filterBits_);
    (*filter)[probe.word] |= probe.bits;
  }
  filter_ = std::move(filter);
}

std::uint64_t BlocklistIndex::hash(std::string_view name) { return hashBytes(name.data(), name.size()); }

bool BlocklistIndex::containsHash(std::uint64_t h) const { return containsAny({&h, 1}); }

bool BlocklistIndex::containsAny(std::span<const std::uint64_t> hashes) const {
  if (count_ == 0 || hashes.empty()) return false;
  const std::size_t n = std::min(hashes.size(), maxBatch);
  const std::uint8_t* table = bytes_.get() + headerSize;
  const std::uint32_t* directory = directory_->data();
  const std::uint64_t* filter = filter_->data();

  // Most names are not listed, and the filter, small enough to stay in the cache, says so. The
  // others' buckets the directory names exactly, so a look-up waits for the table's memory once;
  // the words and buckets of all the names' hashes are fetched together before any is read, so a
  // host waits about once, not once per parent domain.
  std::array<FilterProbe, maxBatch> probes;
  for (std::size_t k = 0; k < n; ++k) {
    probes[k] = filterProbe(hashes[k], filterBits_);
    __builtin_prefetch(filter + probes[k].word);
  }
  std::array<std::size_t, maxBatch> first;
  std::array<std::size_t, maxBatch> last;
  for (std::size_t k = 0; k < n; ++k) {
    first[k] = last[k] = 0;
    if ((filter[probes[k].word] & probes[k].bits) != probes[k].bits) continue;
    const std::size_t bucket = directoryBits_ == 0 ? 0 : static_cast<std::size_t>(hashes[k] >> (64 - directoryBits_));
    first[k] = directory[bucket];
    last[k] = directory[bucket + 1];
    if (first[k] < last[k]) {
      __builtin_prefetch(table + first[k] * 8);
      __builtin_prefetch(table + last[k] * 8 - 1);
    }
  }
  bool found = false;
  for (std::size_t k = 0; k < n; ++k) {
    for (std::size_t i = first[k]; i < last[k]; ++i) {
      const std::uint64_t listed = loadU64(table + i * 8);
      if (listed >= hashes[k]) {
        found |= listed == hashes[k];
        break;
      }
    }
  }
  return found || (hashes.size() > n && containsAny(hashes.subspan(n)));
}

bool BlocklistIndex::contains(std::string_view host) const {
  std::size_t end = host.size();
  if (end >= 2 && host[end - 1] == '.') --end;
  if (end == 0) return containsHash(fnvOffsetBasis);
  // The name, then its parent domains of two or more labels, longest first; the last label alone
  // is never tried. The answer is whether any of them is listed, so they are searched together.
  const char* p = host.data();
  std::array<std::uint64_t, maxBatch> hashes;
  std::size_t n = 0;
  hashes[n++] = hashBytes(p, end);
  const void* dot = std::memchr(p, '.', end);
  while (dot != nullptr) {
    const std::size_t start = static_cast<const char*>(dot) - p + 1;
    if (start >= end) break;
    dot = std::memchr(p + start, '.', end - start);
    if (dot == nullptr) break;
    if (n == maxBatch) {
      if (containsAny(hashes)) return true;
      n = 0;
    }
    hashes[n++] = hashBytes(p + start, end - start);
  }
  return containsAny({hashes.data(), n});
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
