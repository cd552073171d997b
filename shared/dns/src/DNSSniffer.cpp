#include "corvane/shared/dns/DNSSniffer.hpp"

#include <utility>

namespace corvane {

DNSSniffer::DNSSniffer(std::int64_t cacheCapacity) : cache_(cacheCapacity) {}

void DNSSniffer::beginFlow(const Uuid& flow, TransportProtocol transport, DNSAttribution attribution, Date now) {
  std::lock_guard lock(mutex_);
  flows_.purgeExpired(now);
  startFlow(flow, transport, std::move(attribution), now);
}

void DNSSniffer::startFlow(const Uuid& flow, TransportProtocol transport, DNSAttribution attribution, Date now) {
  if (!flows_.contains(flow) && flows_.count() >= maxFlows) flows_.evictOldest();
  FlowState state;
  state.transport = transport;
  state.attribution = std::move(attribution);
  flows_.set(std::move(state), flow, now + flowLifetime);
}

void DNSSniffer::observeOutbound(DNSBytes bytes, const Uuid& flow, TransportProtocol transport,
                                 std::optional<DNSAttribution> attribution, Date now,
                                 std::optional<std::uint64_t> offset) {
  std::lock_guard lock(mutex_);
  flows_.purgeExpired(now);
  if (attribution && !flows_.contains(flow)) startFlow(flow, transport, std::move(*attribution), now);
  std::optional<FlowState> state = flows_.removeValue(flow);
  if (!state) return;
  for (const DNSMessageBytes& message : messages(bytes, state->transport, state->outbound, offset)) {
    auto query = parseDNSQuery(message);
    if (!query || query->second.size() != 1) continue;
    const DNSQuestion& question = query->second.front();
    addPending(*state, QueryKey{query->first, normalizedDNSName(question.name), question.type, question.recordClass},
               now);
  }
  flows_.set(std::move(*state), flow, now + flowLifetime);
}

std::vector<DNSResponse> DNSSniffer::observeInbound(DNSBytes bytes, const Uuid& flow, Date now,
                                                    std::optional<std::uint64_t> offset) {
  std::vector<DNSResponse> paired;
  DNSAttribution attribution;
  {
    std::lock_guard lock(mutex_);
    flows_.purgeExpired(now);
    std::optional<FlowState> state = flows_.removeValue(flow);
    if (!state) return paired;
    for (const DNSMessageBytes& message : messages(bytes, state->transport, state->inbound, offset)) {
      std::optional<DNSResponse> response = parseDNSResponse(message);
      if (!response || response->questions.size() != 1) continue;
      const DNSQuestion& question = response->questions.front();
      const QueryKey key{response->id, normalizedDNSName(question.name), question.type, question.recordClass};
      // Expired entries with an equal key are passed over; the next addition clears them.
      auto& pending = state->pending;
      for (auto it = pending.begin(); it != pending.end(); ++it) {
        if (it->expires > now && it->key == key) {
          pending.erase(it);
          paired.push_back(std::move(*response));
          break;
        }
      }
    }
    attribution = state->attribution;
    flows_.set(std::move(*state), flow, now + flowLifetime);
  }
  if (attribution.kind != DNSAttribution::Kind::none) {
    for (const DNSResponse& response : paired) cache_.record(response, attribution.cacheScope(), now);
  }
  return paired;
}

void DNSSniffer::endFlow(const Uuid& flow) {
  std::lock_guard lock(mutex_);
  flows_.removeValue(flow);
}

std::vector<DNSMessageBytes> DNSSniffer::messages(DNSBytes bytes, TransportProtocol transport, StreamWay& way,
                                                  std::optional<std::uint64_t> offset) {
  if (transport == TransportProtocol::udp) return splitDNSDatagram(bytes, maxMessagesPerDatagram);
  if (way.ended) return {};
  if (offset && *offset != way.read) {
    way.ended = true;
    way.buffer.clear();
    way.buffer.shrink_to_fit();
    return {};
  }
  way.read += bytes.size();
  return appendStream(bytes, way.buffer);
}

std::vector<DNSMessageBytes> DNSSniffer::appendStream(DNSBytes bytes, std::vector<std::uint8_t>& buffer) {
  if (buffer.empty()) {
    // The common case, a chunk holding whole messages, needs no copy into the buffer.
    auto [messages, consumed] = deframeDNSStream(bytes);
    buffer.assign(bytes.begin() + static_cast<std::ptrdiff_t>(consumed), bytes.end());
    return std::move(messages);
  }
  buffer.insert(buffer.end(), bytes.begin(), bytes.end());
  auto [messages, consumed] = deframeDNSStream(buffer);
  buffer.erase(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(consumed));
  return std::move(messages);
}

void DNSSniffer::addPending(FlowState& state, QueryKey key, Date now) {
  std::erase_if(state.pending, [now](const PendingQuery& query) { return query.expires <= now; });
  if (state.pending.size() >= maxPendingQueries) state.pending.erase(state.pending.begin());
  state.pending.push_back(PendingQuery{std::move(key), now + queryLifetime});
}

}  // namespace corvane
