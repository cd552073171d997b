#pragma once
// Hosts the Inspector never decrypts: a built-in list in five categories and the user's own
// patterns, with the rule that picks the entry excluding a host. The filter's TLS relay keeps an
// excluded connection sealed and reports the entry's category; the application lists the same
// entries.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "corvane/platform/Json.hpp"
#include "corvane/shared/records/HostPattern.hpp"

namespace corvane {

enum class ExclusionCategory : std::uint8_t { banking, healthAndGovernment, systemServices, pinned, corvane, user };

inline constexpr std::array<ExclusionCategory, 6> allExclusionCategories{
    ExclusionCategory::banking,        ExclusionCategory::healthAndGovernment,
    ExclusionCategory::systemServices, ExclusionCategory::pinned,
    ExclusionCategory::corvane,        ExclusionCategory::user};

std::string_view text(ExclusionCategory category);
// Case-sensitive; any other text names no category.
std::optional<ExclusionCategory> parseExclusionCategory(std::string_view text);

struct ExclusionEntry {
  HostPattern pattern;
  ExclusionCategory category = ExclusionCategory::user;

  // The built-in list: 90 entries, each a domain with its subdomains, in category order and in
  // the order of the list within each category. Built once, on first use.
  static const std::vector<ExclusionEntry>& builtIn();

  // The pattern texts behind the built-in entries of one category ("*.bank", ...); the user
  // category has none.
  static std::span<const std::string_view> builtInPatternTexts(ExclusionCategory category);

  // Entries of one category from pattern texts, in their order; texts that yield no pattern
  // (HostPattern::parse) are dropped.
  static std::vector<ExclusionEntry> parse(std::span<const std::string> texts, ExclusionCategory category);
  static std::vector<ExclusionEntry> parse(std::span<const std::string_view> texts, ExclusionCategory category);

  // `builtIn` (pass an empty list to leave it out) followed by the user's texts as category user.
  static std::vector<ExclusionEntry> withUserPatterns(std::span<const std::string> userPatterns,
                                                      std::span<const ExclusionEntry> builtIn);

  // The entry of `list` that excludes `host`, or nothing. Of several matches the longest suffix
  // wins; at equal length an exact pattern beats one with subdomains; otherwise the earlier
  // entry stays. An empty host matches nothing.
  static std::optional<ExclusionEntry> bestMatch(std::string_view host, std::span<const ExclusionEntry> list);

  // The entries of one category, in list order.
  static std::vector<ExclusionEntry> entries(std::span<const ExclusionEntry> list, ExclusionCategory category);

  bool operator==(const ExclusionEntry&) const = default;
};

}  // namespace corvane

template <>
struct std::hash<corvane::ExclusionEntry> {
  std::size_t operator()(const corvane::ExclusionEntry& entry) const noexcept;
};

// {"pattern": HostPattern, "category": text}; both required, an unknown category fails.
template <>
struct corvane::json::Codec<corvane::ExclusionEntry> {
  static Value write(const ExclusionEntry& entry, DateForm form);
  static ExclusionEntry read(const Reader& reader, DateForm form);
};
