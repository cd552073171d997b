#pragma once
// The blocklist module's files in the blocklist directory: one list file per source with its SHA-256
// sidecar, the module's configuration blocklist.json, and the two formats of earlier releases read
// once and deleted. Operations without state; none throws; each gives a result or ignores the
// failure of a clean-up step. Every file is written atomically, a list file before its sidecar.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

struct BlocklistCacheStore {
  enum class WriteResult { unchanged, written, failed };

  // The application's group folder ($XDG_DATA_HOME/corvane/group), else this user's private folder
  // (never a fixed name in a shared folder, where another user could plant lists). None when
  // neither can be had.
  static std::optional<std::filesystem::path> directory();

  // "<directory>/blocklist-<id><suffix>".
  static std::filesystem::path fileURL(std::string_view id, std::string_view suffix, const std::filesystem::path& in);
  static std::filesystem::path listURL(std::string_view id, const std::filesystem::path& in) {
    return fileURL(id, ".txt", in);
  }
  static std::filesystem::path digestURL(std::string_view id, const std::filesystem::path& in) {
    return fileURL(id, ".sha256", in);
  }
  static std::filesystem::path legacyURL(std::string_view id, const std::filesystem::path& in) {
    return fileURL(id, ".json", in);
  }

  // Whether the list file exists and holds at least one byte.
  static bool hasList(std::string_view id, const std::filesystem::path& in);

  // Stores the bytes of one list unless the sidecar already names their digest: unchanged touches
  // nothing; written replaced the list, then its sidecar, and removed the legacy file; failed left
  // the previous list and sidecar as they were.
  static WriteResult write(std::string_view id, std::string_view data, const std::filesystem::path& in);

  // The domains sorted (duplicates kept), as list bytes, through write. True unless it failed.
  static bool save(std::string_view id, std::vector<std::string> domains, const std::filesystem::path& in);

  // Converts the legacy "blocklist-<id>.json" of an earlier release into a list file, or deletes
  // it when it holds nothing; does nothing when the list file exists already.
  static void migrateLegacy(std::string_view id, const std::filesystem::path& in);
};

struct BlocklistConfigStore {
  struct Entry {
    bool enabled = false;
    std::string version;  // of the installed list; empty when none
    std::int64_t count = 0;
    bool operator==(const Entry&) const = default;
  };
  struct Config {
    std::map<std::string, Entry> sources;  // by source id
    std::vector<std::string> custom;       // the user's own domains, in the centre's order
    bool operator==(const Config&) const = default;
  };

  static constexpr std::string_view fileName = "blocklist.json";

  // The compact JSON of blocklist.json.
  static std::string encode(const Config& config);
  // None when the text is not JSON, or any required key is missing or of another type.
  static std::optional<Config> decode(std::string_view text);

  static bool save(const Config& config, const std::filesystem::path& in);
  // The stored configuration; the empty one when the file is missing or does not decode.
  static Config load(const std::filesystem::path& in);
};

struct TrackerListStore {
  static constexpr std::size_t cap = 1000;

  // The legacy trackers.json of earlier releases.
  struct Payload {
    std::string version;
    std::vector<std::string> domains;
  };

  static std::filesystem::path url(const std::filesystem::path& in) { return in / "trackers.json"; }
  static std::optional<Payload> read(const std::filesystem::path& in);
  // Deletes trackers.json; every error (a missing file too) is ignored.
  static void remove(const std::filesystem::path& in);

  // At most 1000 domains: the set as it is when it holds no more; otherwise its first 1000 in
  // ascending order, plus the tracker seed's names that the set holds.
  static std::set<std::string> capped(const std::set<std::string>& domains);
};

}  // namespace corvane
