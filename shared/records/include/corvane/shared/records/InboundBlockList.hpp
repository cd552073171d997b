#pragma once
// The inbound port blocks: local ports on which the filter refuses new inbound flows, each for one
// transport and, optionally, only until a given moment. The application keeps them in
// "inbound-blocks.json" ({"entries": [...]}) and sends them to the filter as a JSON array of entries.

#include <cstdint>
#include <optional>
#include <vector>

#include "corvane/platform/Date.hpp"
#include "corvane/platform/Json.hpp"
#include "corvane/shared/records/Verdict.hpp"

namespace corvane {

struct InboundBlockList {
  struct Entry {
    std::uint16_t port = 0;
    TransportProtocol proto = TransportProtocol::tcp;
    // Absent: for ever.
    std::optional<Date> until;

    bool operator==(const Entry&) const = default;
  };

  std::vector<Entry> entries;

  // Only the first entry for the port and transport counts: blocked when it has no end or `at` is
  // earlier than its end. Port 0 is never blocked.
  bool isBlocked(std::uint16_t port, TransportProtocol proto, Date at) const;

  // Lifts every block of the port and transport (other transports of the port are left alone),
  // then, when `blocked`, appends the new one: a changed block moves to the end.
  void update(bool blocked, std::uint16_t port, TransportProtocol proto, std::optional<Date> until);
  // Drops the blocks whose end is at or before `at`; the others keep their order.
  void removeExpired(Date at);

  bool operator==(const InboundBlockList&) const = default;
};

}  // namespace corvane

// {"port": 8080, "proto": "tcp", "until": 700000000}; "until" left out when absent, its date in the
// document's form. Every key but "until" required.
template <>
struct corvane::json::Codec<corvane::InboundBlockList::Entry> {
  static Value write(const InboundBlockList::Entry& entry, DateForm form);
  static InboundBlockList::Entry read(const Reader& reader, DateForm form);
};

// The file form: {"entries": [...]}; one bad entry fails the whole list.
template <>
struct corvane::json::Codec<corvane::InboundBlockList> {
  static Value write(const InboundBlockList& list, DateForm form);
  static InboundBlockList read(const Reader& reader, DateForm form);
};
