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
  if (count_ <= summaryStride) return;
  auto summary = std::make_shared<std::vector<std::uint64_t>>();
  summary->reserve((count_ + summaryStride - 1) / summaryStride);
  const std::uint8_t* table = bytes_.get() + headerSize;
  for (std::size_t i = 0; i < count_; i += summaryStride) summary->push_back(loadU64(table + i * 8));
  summary_ = std::move(summary);
}

std::uint64_t BlocklistIndex::hash(std::string_view name) { return hashBytes(name.data(), name.size()); }

bool BlocklistIndex::containsHash(std::uint64_t h) const { return containsAny({&h, 1}); }

bool BlocklistIndex::containsAny(std::span<const std::uint64_t> hashes) const {
  if (count_ == 0 || hashes.empty()) return false;
  const std::size_t n = std::min(hashes.size(), maxBatch);
  const std::uint8_t* table = bytes_.get() + headerSize;

  // Searches halve without a data-dependent branch. The summary is small enough to stay in the
  // cache; it narrows each search to one block of the table, whose few lines are all fetched at
  // once, so a look-up waits for the memory about once instead of once per lower level.
  std::array<std::size_t, maxBatch> start{};
  std::array<std::size_t, maxBatch> length;
  length.fill(count_);
  if (summary_) {
    const std::uint64_t* summary = summary_->data();
    std::array<const std::uint64_t*, maxBatch> first;
    first.fill(summary);
    std::size_t remaining = summary_->size();
    while (remaining > 1) {
      const std::size_t half = remaining / 2;
      for (std::size_t k = 0; k < n; ++k) {
        __builtin_prefetch(first[k] + half / 2);
        __builtin_prefetch(first[k] + half + half / 2);
        first[k] = first[k][half] <= hashes[k] ? first[k] + half : first[k];
      }
      remaining -= half;
    }
    for (std::size_t k = 0; k < n; ++k) {
      start[k] = static_cast<std::size_t>(first[k] - summary) * summaryStride;
      length[k] = std::min(summaryStride, count_ - start[k]);
      const std::uint8_t* block = table + start[k] * 8;
      for (std::size_t offset = 0; offset < length[k] * 8 + 64; offset += 64) __builtin_prefetch(block + offset);
    }
  }

  bool found = false;
  for (std::size_t k = 0; k < n; ++k) {
    const std::uint8_t* first = table + start[k] * 8;
    std::size_t remaining = length[k];
    while (remaining > 1) {
      const std::size_t half = remaining / 2;
      first = loadU64(first + half * 8) <= hashes[k] ? first + half * 8 : first;
      remaining -= half;
    }
    found |= loadU64(first) == hashes[k];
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
