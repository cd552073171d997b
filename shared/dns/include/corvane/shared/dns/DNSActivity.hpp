#pragma once
// The report of one answered DNS lookup, pushed from the filter to the application's query log.
// Records are identified by id; equality compares every field.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "corvane/platform/Date.hpp"
#include "corvane/platform/Json.hpp"
#include "corvane/platform/Uuid.hpp"
#include "corvane/shared/dns/DNSFlow.hpp"
#include "corvane/shared/dns/DNSMessage.hpp"
#include "corvane/shared/records/AppIdentity.hpp"
#include "corvane/shared/records/Verdict.hpp"

namespace corvane {

struct DNSActivity {
  // Latencies beyond this belong to a long-lived flow's later lookups and are not reported.
  static constexpr double longestLatency = 5;

  Uuid id;
  Date date;  // when the answer was processed
  AppIdentity app;
  std::int32_t pid = 0;
  std::string resolver;
  TransportProtocol transport = TransportProtocol::udp;
  std::string name;  // the question name: lower case, no trailing dot
  std::uint16_t type = 0;
  std::uint8_t responseCode = 0;
  // Addresses of the A and AAAA answers, then CNAME targets, each group in message order.
  std::vector<std::string> answers;
  std::optional<double> latency;  // seconds since the flow started, only within 0 to 5

  // One record per question of a response paired on `flow`, each with a new id and `now` as date.
  static std::vector<DNSActivity> fromResponse(const DNSResponse& response, const DNSFlow& flow, Date now);

  bool operator==(const DNSActivity&) const = default;
};

}  // namespace corvane

template <>
struct corvane::json::Codec<corvane::DNSActivity> {
  static Value write(const DNSActivity& activity, DateForm form);
  static DNSActivity read(const Reader& reader, DateForm form);
};
