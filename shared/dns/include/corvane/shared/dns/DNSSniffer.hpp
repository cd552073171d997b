#pragma once
// Follows the filter's plain DNS flows: remembers the queries each flow sends, pairs every
// response the flow receives with one of them, and records the answers of paired responses in
// the hostname cache as the flow's attribution allows. A response that answers no remembered
// query of its own flow never reaches the cache. A stream's messages are framed by their length
// prefixes from its first byte on; where the host tells each chunk's place in the stream, a chunk
// that does not begin where the last one ended (bytes missed or given twice) ends the reading of
// that flow's stream, since nothing after it would be framed as its program reads it.
//
// Thread-safe. The flow table has its own short lock (chunks are parsed under it); the cache is
// written only after that lock is released, so the two are never held together. Callers pass
// the current time; nothing runs a timer.

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "corvane/platform/Date.hpp"
#include "corvane/platform/Uuid.hpp"
#include "corvane/shared/dns/DNSAttribution.hpp"
#include "corvane/shared/dns/DNSMessage.hpp"
#include "corvane/shared/dns/HostnameCache.hpp"
#include "corvane/shared/records/ExpiringTable.hpp"
#include "corvane/shared/records/Verdict.hpp"

namespace corvane {

class DNSSniffer {
 public:
  static constexpr std::size_t maxFlows = 2048;
  static constexpr double flowLifetime = 60;   // after the start or the last bytes either way
  static constexpr double queryLifetime = 30;  // how long a query waits for its answer
  static constexpr std::size_t maxPendingQueries = 64;
  static constexpr std::size_t maxMessagesPerDatagram = 16;

  // The hostname cache that names later flows' addresses holds `cacheCapacity` names.
  explicit DNSSniffer(std::int64_t cacheCapacity = HostnameCache::filterGlobalCapacity);

  DNSSniffer(const DNSSniffer&) = delete;
  DNSSniffer& operator=(const DNSSniffer&) = delete;

  HostnameCache& cache() { return cache_; }

  // Starts following a flow, replacing any state already kept under its identifier. Transport
  // udp: each chunk is one datagram; anything else: a stream of length-prefixed messages.
  void beginFlow(const Uuid& flow, TransportProtocol transport, DNSAttribution attribution, Date now);

  // Bytes the flow sent, starting at `offset` of its outbound bytes when the host tells it. With
  // an attribution, a flow not being followed is started first.
  void observeOutbound(DNSBytes bytes, const Uuid& flow, TransportProtocol transport,
                       std::optional<DNSAttribution> attribution, Date now,
                       std::optional<std::uint64_t> offset = std::nullopt);

  // Bytes the flow received, starting at `offset` of its inbound bytes when the host tells it: the
  // responses that answered its pending queries, in arrival order, recorded in the cache by the
  // flow's attribution. Empty for a flow not being followed.
  std::vector<DNSResponse> observeInbound(DNSBytes bytes, const Uuid& flow, Date now,
                                          std::optional<std::uint64_t> offset = std::nullopt);

  void endFlow(const Uuid& flow);

 private:
  struct QueryKey {
    std::uint16_t id = 0;
    std::string name;  // normalizedDNSName
    std::uint16_t type = 0;
    std::uint16_t recordClass = 0;

    bool operator==(const QueryKey&) const = default;
  };

  struct PendingQuery {
    QueryKey key;
    Date expires;
  };

  // One way of a stream: where its bytes stand and the start of an incomplete message.
  struct StreamWay {
    std::uint64_t read = 0;  // bytes taken so far
    bool ended = false;      // a chunk came out of place: nothing more is read this way
    std::vector<std::uint8_t> buffer;
  };

  struct FlowState {
    TransportProtocol transport = TransportProtocol::udp;
    DNSAttribution attribution;
    std::vector<PendingQuery> pending;  // oldest first
    StreamWay inbound;                  // stream only
    StreamWay outbound;
  };

  // Under the lock.
  void startFlow(const Uuid& flow, TransportProtocol transport, DNSAttribution attribution, Date now);
  static std::vector<DNSMessageBytes> messages(DNSBytes bytes, TransportProtocol transport, StreamWay& way,
                                               std::optional<std::uint64_t> offset);
  static std::vector<DNSMessageBytes> appendStream(DNSBytes bytes, std::vector<std::uint8_t>& buffer);
  static void addPending(FlowState& state, QueryKey key, Date now);

  HostnameCache cache_;
  std::mutex mutex_;
  ExpiringTable<Uuid, FlowState> flows_;
};

}  // namespace corvane
