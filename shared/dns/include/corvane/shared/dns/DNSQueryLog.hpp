#pragma once
// The DNS query log: a bounded, newest-first list of the lookups the filter saw, each credited to
// the programs that then connect to one of its answers, with rows of its own for programs that
// send their lookups to a public encrypted-DNS service past the system's resolver (bypasses).
// A lookup made through the system's resolver (systemd-resolved, whose executable the log is
// given) starts with no program: the first flow to one of its answers names it.
//
// A plain value, used on one thread. Every operation looks only at a bounded, recent part of the
// log: crediting stops at the first row more than 120 s older than the flow, the repeat check of a
// bypass looks at 200 rows, the minute count stops at the first row older than a minute.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "corvane/platform/Date.hpp"
#include "corvane/platform/Uuid.hpp"
#include "corvane/shared/dns/DNSActivity.hpp"
#include "corvane/shared/records/AppIdentity.hpp"
#include "corvane/shared/records/FlowEvent.hpp"

namespace corvane {

struct DNSQueryRecord {
  struct Result {
    enum class Kind { failed, answered, noSuchName, bypass };
    Kind kind = Kind::answered;
    // The response code of failed.
    std::uint8_t code = 0;

    static Result failed(std::uint8_t code) { return {Kind::failed, code}; }
    bool operator==(const Result&) const = default;
  };

  Uuid id;
  Date date;
  // Credited programs, in the order they were credited, without repeats.
  std::vector<AppIdentity> apps;
  // The process that sent the lookup (the system's resolver for its lookups).
  AppIdentity carrier;
  // "encrypted lookups" for a bypass row.
  std::string name;
  // "A", "AAAA", ..., "TYPE99"; "DoT" or "DoH" for a bypass row.
  std::string type;
  std::vector<std::string> answers;
  // The DNS server; for a bypass row the endpoint: host name or address, a colon, the port.
  std::string resolver;
  std::optional<double> latency;
  Result result;

  static std::string typeName(std::uint16_t type);

  bool operator==(const DNSQueryRecord&) const = default;
};

class DNSQueryLog {
 public:
  static constexpr std::size_t centreCapacity = 1000;
  static constexpr const char* bypassName = "encrypted lookups";
  // The application's own identifier: its connections are never bypasses.
  static constexpr const char* applicationIdentifier = "quillot.corvane";

  // `systemResolverExecutable`: the system's DNS responder, whose lookups and flows are the
  // system's path, not a program's.
  DNSQueryLog(std::size_t capacity, std::string systemResolverExecutable);

  std::size_t capacity() const { return capacity_; }
  const std::deque<DNSQueryRecord>& records() const { return records_; }
  void clear();

  // Puts a row for the lookup first and trims the log.
  void add(const DNSActivity& activity);
  // The encrypted-DNS endpoint ("host:port") an outbound flow to a listed service goes to, none
  // for any other flow.
  std::optional<std::string> bypassResolver(const FlowEvent& flow) const;
  // Puts a bypass row first and trims, unless the same program's bypass to `resolver` is less
  // than 60 s old among the newest 200 rows.
  void addBypass(const FlowEvent& flow, const std::string& resolver);
  // Credits the flow's program to the newest matching lookup; true when a program was added.
  bool attribute(const FlowEvent& flow);
  // Rows of the minute before `now` (later ones count too), bypasses left out.
  std::size_t queriesPerMinute(Date now) const;

  // The constant lists, for tests and the views.
  static bool isEncryptedDNSHost(std::string_view normalizedHost);
  static bool isEncryptedDNSAddress(std::string_view canonicalAddress);

  bool operator==(const DNSQueryLog& other) const { return capacity_ == other.capacity_ && records_ == other.records_; }

 private:
  bool isSystemResolver(const AppIdentity& app) const;
  void insert(DNSQueryRecord record, std::vector<std::string> canonicalAnswers);

  std::size_t capacity_;
  std::string systemResolverExecutable_;
  std::deque<DNSQueryRecord> records_;
  // Beside each row, its answers in canonical address form, read once when the row is made.
  std::deque<std::vector<std::string>> canonicalAnswers_;
};

}  // namespace corvane
