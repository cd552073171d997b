#pragma once
// The filter's tracker state: the plain list of tracker domains the application sends, and the
// compiled blocklist index that answers instead whenever it holds hashes.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "corvane/shared/blocklist/BlocklistIndex.hpp"

namespace corvane {

struct TrackerList {
  struct NameHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view name) const noexcept { return std::hash<std::string_view>{}(name); }
  };
  using Domains = std::unordered_set<std::string, NameHash, std::equal_to<>>;

  // Blocked domain names, each in lower case.
  Domains domains;

  // The list as received from the application: each name folded to lower case (full Unicode).
  static TrackerList fromReceived(const std::vector<std::string>& names);

  // Whether the host (lower-cased in full, one trailing dot dropped), or one of its parent
  // domains of two or more labels, is listed.
  bool contains(std::string_view host) const;

  bool operator==(const TrackerList&) const = default;
};

struct TrackerBlocklist {
  BlocklistIndex index;
  TrackerList capped;

  // The index answers when it holds hashes; otherwise the plain list does.
  bool contains(std::string_view host) const {
    return index.count() > 0 ? index.contains(host) : capped.contains(host);
  }
};

}  // namespace corvane
