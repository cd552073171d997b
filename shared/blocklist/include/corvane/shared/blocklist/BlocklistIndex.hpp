#pragma once
// The filter's immutable table of 64-bit FNV-1a hashes of blocked domain names.
//
// Layout of the bytes: a 16-byte header of four little-endian unsigned 32-bit fields (magic "CVBL"
// read as a big-endian number, version 1, count, reserved), then `count` little-endian unsigned
// 64-bit hashes in strictly ascending order.

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <ranges>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

namespace corvane {

// A line of the index's look-up table (BlocklistIndex.cpp).
struct BlocklistIndexLine;

class BlocklistIndex {
 public:
  static constexpr std::uint32_t magic = 0x4356424C;  // "CVBL"
  static constexpr std::uint32_t version = 1;
  static constexpr std::size_t headerSize = 16;

  // The empty index: no bytes, count 0, contains nothing.
  BlocklistIndex() = default;

  // The whole index (header and table); copies of the index share these bytes.
  std::span<const std::uint8_t> data() const { return {bytes_.get(), size_}; }
  std::size_t count() const { return count_; }
  // Bytes of what look-ups read, built in memory from them: the table of lines, and the copy of
  // the hashes that a line's fingerprints stand for.
  std::size_t lookupTableBytes() const;
  std::size_t lookupHashesBytes() const;

  // Whether the host, or one of its parent domains of two or more labels, is listed. ASCII
  // capitals fold to lower case and one trailing dot is ignored; allocates nothing.
  bool contains(std::string_view host) const;
  bool containsHash(std::uint64_t hash) const;
  // Whether any of the hashes is in the table.
  bool containsAny(std::span<const std::uint64_t> hashes) const;

  // 64-bit FNV-1a over the name's bytes, ASCII A-Z folded to lower case first.
  static std::uint64_t hash(std::string_view name);

  // Checks the header only (length, magic, version, room for the table) and keeps a share of
  // the bytes. Bytes beyond the table are allowed; the order of the table is not checked (look-ups
  // in an unsorted table stay within its bytes, but their answers mean nothing).
  static std::optional<BlocklistIndex> parse(std::shared_ptr<const std::uint8_t> bytes, std::size_t size);
  static std::optional<BlocklistIndex> parse(std::vector<std::uint8_t> bytes);

  // Maps the whole file behind `fd` read-only and parses its header. The mapping lives as long
  // as some copy of the index does; `fd` may be closed (or the file renamed over) meanwhile.
  static std::optional<BlocklistIndex> map(int fd);

  // Whether each of the first `count` hashes is smaller than the next. False when the bytes are
  // too short to hold them.
  static bool isSorted(std::span<const std::uint8_t> bytes, std::size_t count);

  // Index bytes of exactly 16 + 8 × count bytes for hashes already ascending without duplicates.
  // Throws std::length_error for more hashes than the 32-bit count can hold.
  static std::vector<std::uint8_t> make(std::span<const std::uint64_t> sortedHashes);

  // An index in memory holding the given hashes, sorted and with duplicates removed.
  static BlocklistIndex fromHashes(std::vector<std::uint64_t> hashes);

  // An index in memory of every non-empty name in `names` (the long tracker list's form).
  template <std::ranges::input_range Names>
  requires std::convertible_to<std::ranges::range_reference_t<const Names>, std::string_view>
  static BlocklistIndex compiled(const Names& names) {
    std::vector<std::uint64_t> hashes;
    if constexpr (std::ranges::sized_range<const Names>) hashes.reserve(std::ranges::size(names));
    for (std::string_view name : names) {
      if (!name.empty()) hashes.push_back(hash(name));
    }
    return fromHashes(std::move(hashes));
  }

 private:
  // Names of one host hashed and looked up together.
  static constexpr std::size_t maxBatch = 8;

  BlocklistIndex(std::shared_ptr<const std::uint8_t> bytes, std::size_t size, std::size_t count);

  // Whether any of the (at most maxBatch) hashes is listed: their lines are fetched together.
  bool batchListed(const std::uint64_t* hashes, std::size_t n) const;
  // Whether the names p[starts[k], end) are listed, for the n ≤ maxBatch ascending starts.
  bool suffixesListed(const char* p, const std::size_t* starts, std::size_t n, std::size_t end) const;

  std::shared_ptr<const std::uint8_t> bytes_;
  std::size_t size_ = 0;
  std::size_t count_ = 0;
  // Look-ups search a table in memory, shared by copies of the index, built from the sorted one:
  // the sorted table cut into runs of up to 28 hashes, one line of 64 bytes for each run, that
  // holds a 16-bit fingerprint of each hash and where the run starts. A hash's home line is the
  // product of the hash and homeLines_ over 2^64, so homes ascend with the hashes, and each hash
  // lies in its home line or, when the lines up to it overflowed, in a later one (each line says
  // whether the search goes on). A look-up reads one line, 20 hashes' worth on average (3 MiB for
  // a million, small enough to stay in the cache), and the hash behind a fingerprint only where
  // one matches: for a listed name, and for one unlisted name in three thousand. Those hashes are
  // `hashes_`, a copy of the table after the lines, on huge pages with them: 11 bytes a hash in all.
  std::size_t homeLines_ = 0;
  std::size_t lineCount_ = 0;
  std::shared_ptr<const BlocklistIndexLine> lines_;
  const std::uint64_t* hashes_ = nullptr;
};

}  // namespace corvane
