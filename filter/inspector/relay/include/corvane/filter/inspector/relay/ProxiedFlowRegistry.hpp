#pragma once
// The upstream connections the relays open for programs. The content filter sees each as a new
// flow of the filter's own process; the registry lets it name the program the connection serves.
// A plain value inside the Inspector service, used only under the service's lock.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "corvane/platform/Date.hpp"
#include "corvane/platform/Uuid.hpp"
#include "corvane/shared/records/AppIdentity.hpp"

namespace corvane {

struct ProxiedFlowRegistry {
  struct Entry {
    Uuid id;  // the relay's connection id
    AppIdentity app;
    std::int32_t pid = 0;
    std::string address;  // of the program's flow
    std::optional<std::string> hostname;
    std::uint16_t port = 0;
    Date registered;

    bool operator==(const Entry&) const = default;
  };

  // An entry is gone at the first lookup more than this long after its registration.
  static constexpr double entryLifetime = 15;

  // Taken entries kept, at most, for swaps (see unregister).
  static constexpr std::size_t takenCapacity = 1024;

  // In registration order.
  std::vector<Entry> entries;
  // The entries taken lately, until their relays unregister: relays of one program to one server
  // connect side by side, and a flow takes the first entry that matches, which may be another
  // relay's.
  std::vector<Entry> taken;

  // Adds an entry; a relay calls it just before it starts its upstream connection.
  void registerEntry(Entry entry) { entries.push_back(std::move(entry)); }
  // Removes every entry of the relay `id`, keeping the others' order; its upstream is ready or it
  // gave up. An entry of its left while another relay's twin (same program, same server) was
  // taken instead stays, as that relay's: the flow that took the twin was this relay's, and that
  // relay's flow, still to come, takes this one.
  void unregister(const Uuid& id);
  // Takes out the first entry, after dropping the stale ones, whose port is `port` and whose
  // address is `address` (when not empty) or whose host name is `hostname` (compared in
  // canonicalHost form) or, when its host name is an address, the same address as `address`.
  std::optional<Entry> take(std::string_view address, std::optional<std::string_view> hostname, std::uint16_t port,
                            Date now);
};

}  // namespace corvane
