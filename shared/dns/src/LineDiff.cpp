#include "corvane/shared/dns/LineDiff.hpp"

#include <unicode/bytestream.h>
#include <unicode/normalizer2.h>

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <unordered_map>

namespace corvane {
namespace {

bool isASCII(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// The composed form, so canonically equivalent lines get the same key; ASCII is its own.
std::string comparisonKey(const std::string& line) {
  if (isASCII(line)) return line;
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
  if (U_FAILURE(status) || !nfc) return line;
  std::string composed;
  icu::StringByteSink<std::string> sink(&composed);
  nfc->normalizeUTF8(0, icu::StringPiece(line.data(), static_cast<std::int32_t>(line.size())), sink, nullptr, status);
  return U_FAILURE(status) ? line : composed;
}

// Each line as a small number, equal numbers for equal lines.
struct Interned {
  std::vector<std::uint32_t> old;
  std::vector<std::uint32_t> updated;
};

Interned intern(const std::vector<std::string>& old, const std::vector<std::string>& updated) {
  std::unordered_map<std::string, std::uint32_t> numbers;
  numbers.reserve(old.size() + updated.size());
  auto number = [&](const std::string& line) {
    return numbers.try_emplace(comparisonKey(line), static_cast<std::uint32_t>(numbers.size())).first->second;
  };
  Interned out;
  out.old.reserve(old.size());
  out.updated.reserve(updated.size());
  for (const std::string& line : old) out.old.push_back(number(line));
  for (const std::string& line : updated) out.updated.push_back(number(line));
  return out;
}

}  // namespace

std::vector<LineDiff::Line> LineDiff::lines(const std::vector<std::string>& old,
                                            const std::vector<std::string>& updated) {
  const Interned keys = intern(old, updated);
  const std::size_t n = old.size();
  const std::size_t k = updated.size();
  std::size_t prefix = 0;
  while (prefix < n && prefix < k && keys.old[prefix] == keys.updated[prefix]) ++prefix;
  std::size_t suffix = 0;
  while (suffix < n - prefix && suffix < k - prefix && keys.old[n - 1 - suffix] == keys.updated[k - 1 - suffix])
    ++suffix;

  std::vector<Line> out;
  out.reserve(n + k - prefix - suffix);
  for (std::size_t i = 0; i < prefix; ++i) out.push_back({Kind::same, old[i]});

  const std::size_t a = n - prefix - suffix;
  const std::size_t b = k - prefix - suffix;
  const std::uint32_t* A = keys.old.data() + prefix;
  const std::uint32_t* B = keys.updated.data() + prefix;
  std::size_t i = 0;
  std::size_t j = 0;
  if (a != 0 && b != 0 && a * b <= matchedCellLimit) {
    // L[i][j]: the longest common subsequence of A[i..] and B[j..]; row a and column b are 0.
    const std::size_t width = b + 1;
    std::vector<std::uint32_t> L((a + 1) * width, 0);
    for (std::size_t r = a; r-- > 0;) {
      std::uint32_t* row = &L[r * width];
      const std::uint32_t* below = row + width;
      const std::uint32_t key = A[r];
      for (std::size_t c = b; c-- > 0;) {
        row[c] = key == B[c] ? below[c + 1] + 1 : std::max(below[c], row[c + 1]);
      }
    }
    while (i < a && j < b) {
      if (A[i] == B[j]) {
        out.push_back({Kind::same, old[prefix + i]});
        ++i;
        ++j;
      } else if (L[(i + 1) * width + j] < L[i * width + j + 1]) {
        out.push_back({Kind::added, updated[prefix + j]});
        ++j;
      } else {
        out.push_back({Kind::removed, old[prefix + i]});
        ++i;
      }
    }
  }
  for (; i < a; ++i) out.push_back({Kind::removed, old[prefix + i]});
  for (; j < b; ++j) out.push_back({Kind::added, updated[prefix + j]});
  for (std::size_t s = n - suffix; s < n; ++s) out.push_back({Kind::same, old[s]});
  return out;
}

}  // namespace corvane
