#pragma once
// The catalogue of public domain lists the blocklist module offers, and the built-in tracker seed.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

struct BlocklistSource {
  enum class Kind { trackers, malware, p2p };

  std::string id;  // key in blocklist.json and part of the list's file names
  Kind kind = Kind::trackers;
  std::string name;
  std::string summary;
  std::string symbol;  // icon name of the kit's symbol set
  std::string licenseName;
  std::string attribution;
  std::string homepage;
  // Upstream download addresses, tried in this order when the update server cannot serve the list.
  std::vector<std::string> remoteURLs;
  // Domains always added to this list when it is installed.
  std::vector<std::string> seed;
  bool defaultEnabled = false;

  bool operator==(const BlocklistSource&) const = default;

  static const BlocklistSource& trackers();
  static const BlocklistSource& malware();
  static const BlocklistSource& p2p();
  // The three lists, in this order: trackers, malware, p2p.
  static std::span<const BlocklistSource> builtIn();
  static const BlocklistSource* find(std::string_view id);
};

// "trackers", "malware", "p2p".
std::string_view kindName(BlocklistSource::Kind kind);
std::optional<BlocklistSource::Kind> parseKind(std::string_view text);

// The 73 host names of well-known tracking services that the tracker list always holds.
std::span<const std::string> trackerSeed();

}  // namespace corvane
