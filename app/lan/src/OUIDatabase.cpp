#include "corvane/app/lan/OUIDatabase.hpp"

#include <algorithm>
#include <charconv>
#include <system_error>
#include <vector>

#include "corvane/platform/helpers/FileReading.hpp"

namespace corvane {
namespace {

// The registry's file is about 3 MB; ten times that is no registry.
constexpr std::size_t fileLimit = 32 << 20;
// The registry holds about 33 000 MA-L assignments.
constexpr std::size_t expectedEntries = 41000;

std::string_view trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t\r");
  return text.substr(first, last - first + 1);
}

// The fields of one CSV record starting at `at`, which moves past it (and its line end). A quoted
// field may hold commas, doubled quotes and line breaks.
std::vector<std::string> record(std::string_view text, std::size_t& at) {
  std::vector<std::string> fields(1);
  bool quoted = false;
  while (at < text.size()) {
    const char c = text[at++];
    if (quoted) {
      if (c != '"') {
        fields.back() += c;
      } else if (at < text.size() && text[at] == '"') {
        fields.back() += '"';
        ++at;
      } else {
        quoted = false;
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      fields.emplace_back();
    } else if (c == '\n') {
      break;
    } else {
      fields.back() += c;
    }
  }
  return fields;
}

std::optional<std::uint8_t> hexByte(std::string_view text) {
  std::uint8_t value = 0;
  const auto [end, failure] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
  if (text.empty() || failure != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

OUIDatabase::OUIDatabase(std::string_view csv) {
  entries_.reserve(expectedEntries);
  std::size_t at = 0;
  while (at < csv.size()) {
    const std::vector<std::string> fields = record(csv, at);
    if (fields.size() < 3 || trimmed(fields[0]) != "MA-L") continue;
    const std::string_view prefix = trimmed(fields[1]);
    std::uint32_t value = 0;
    const auto [end, failure] = std::from_chars(prefix.data(), prefix.data() + prefix.size(), value, 16);
    if (prefix.size() != 6 || failure != std::errc{} || end != prefix.data() + prefix.size()) continue;
    const std::string_view name = trimmed(fields[2]);
    if (name.empty() || name == "IEEE Registration Authority") continue;
    entries_.push_back({value, static_cast<std::uint32_t>(names_.size()), static_cast<std::uint32_t>(name.size())});
    names_ += name;
  }
  // The last row of a prefix is the one that holds.
  std::stable_sort(entries_.begin(), entries_.end(),
                   [](const Entry& a, const Entry& b) { return a.prefix < b.prefix; });
  std::vector<Entry> kept;
  kept.reserve(entries_.size());
  for (const Entry& entry : entries_) {
    if (!kept.empty() && kept.back().prefix == entry.prefix)
      kept.back() = entry;
    else
      kept.push_back(entry);
  }
  entries_ = std::move(kept);
  entries_.shrink_to_fit();
  names_.shrink_to_fit();
}

std::filesystem::path OUIDatabase::installedFile() {
  const std::filesystem::path updated = "/var/lib/ieee-data/oui.csv";
  std::error_code error;
  if (std::filesystem::is_regular_file(updated, error)) return updated;
  return "/usr/share/ieee-data/oui.csv";
}

std::shared_ptr<const OUIDatabase> OUIDatabase::load(const std::filesystem::path& file) {
  const std::expected<std::string, int> text = readAtMost(file, fileLimit);
  if (!text) return std::make_shared<const OUIDatabase>();
  return std::make_shared<const OUIDatabase>(*text);
}

std::optional<std::string> OUIDatabase::vendor(std::string_view mac) const {
  std::uint8_t bytes[3];
  std::size_t count = 0;
  while (count < 3 && !mac.empty()) {
    const auto colon = mac.find(':');
    const std::string_view part = mac.substr(0, colon);
    mac = colon == std::string_view::npos ? std::string_view{} : mac.substr(colon + 1);
    if (part.empty()) continue;
    const std::optional<std::uint8_t> byte = hexByte(part);
    if (!byte) return std::nullopt;
    bytes[count++] = *byte;
  }
  if (count != 3 || (bytes[0] & 0x02) != 0) return std::nullopt;
  const std::uint32_t prefix = std::uint32_t{bytes[0]} << 16 | std::uint32_t{bytes[1]} << 8 | bytes[2];
  const auto found = std::lower_bound(entries_.begin(), entries_.end(), prefix,
                                      [](const Entry& entry, std::uint32_t value) { return entry.prefix < value; });
  if (found == entries_.end() || found->prefix != prefix) return std::nullopt;
  return names_.substr(found->start, found->length);
}

}  // namespace corvane
