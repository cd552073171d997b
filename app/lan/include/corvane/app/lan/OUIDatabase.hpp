#pragma once
// The makers of network hardware by the first three bytes of its address (the organisationally
// unique identifier), from the IEEE's MA-L registry as Debian's ieee-data ships it (oui.csv:
// "Registry,Assignment,Organization Name,Organization Address", RFC 4180 quoting). Built once,
// then only read: safe from any thread.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

class OUIDatabase {
 public:
  OUIDatabase() = default;
  // The table of a registry's text; rows that are no MA-L assignment of six hexadecimal digits,
  // have no name or are the registry's own placeholder ("IEEE Registration Authority") add
  // nothing; a later row of a prefix replaces an earlier one.
  explicit OUIDatabase(std::string_view csv);

  // ieee-data's file: /var/lib/ieee-data/oui.csv once update-ieee-data has run, else the
  // package's /usr/share/ieee-data/oui.csv.
  static std::filesystem::path installedFile();
  // The table of `file`; an empty one when it cannot be read.
  static std::shared_ptr<const OUIDatabase> load(const std::filesystem::path& file = installedFile());

  // The maker of a hardware address text ("00:1b:63:84:45:e6", groups of one or two digits in
  // either case); none for a locally administered address, which names no maker, or an unknown
  // or malformed one.
  std::optional<std::string> vendor(std::string_view mac) const;
  std::size_t size() const { return entries_.size(); }

 private:
  // One maker by prefix, its name in `names_`: the table lives as long as the application, and a
  // map of strings would take twice the room.
  struct Entry {
    std::uint32_t prefix;
    std::uint32_t start;
    std::uint32_t length;
  };
  std::vector<Entry> entries_;  // sorted by prefix, one per prefix
  std::string names_;
};

}  // namespace corvane
