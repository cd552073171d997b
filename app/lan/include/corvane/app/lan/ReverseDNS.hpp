#pragma once
// Names for neighbours from their reverse-DNS (PTR) records, asked of the default gateway as a DNS
// server with one hand-built query over UDP, and remembered, found or not, for ten minutes. The
// answer's names are read with the DNS message reader of the shared DNS group. Only a name that
// says more than the address itself is kept, and of it only its first label.

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "corvane/platform/Date.hpp"

namespace corvane {

// The query for "d.c.b.a.in-addr.arpa" PTR IN, recursion desired; none unless `address` has four
// decimal byte parts.
std::optional<std::vector<std::uint8_t>> buildPTRQuery(std::string_view address, std::uint16_t id);
// The first PTR answer's name in a response to query `id` (no error); none otherwise.
std::optional<std::string> parsePTRAnswer(std::span<const std::uint8_t> message, std::uint16_t id);
// The first label of `name`, unless the name only repeats the address (equal, or its digits
// holding the address's digits in either order).
std::optional<std::string> acceptablePTRName(std::string_view name, std::string_view address);
// One look-up of `address` at `server` (an IPv4 address text), waiting at most `wait` for the
// answer. Blocking; safe from several threads at once.
std::optional<std::string> lookUpPTR(std::string_view address, std::string_view server, std::uint16_t port = 53,
                                     std::chrono::milliseconds wait = std::chrono::seconds(1));

class ReverseDNSCache {
 public:
  static constexpr double ttl = 600;
  // Look-ups running at once, the calling thread's among them.
  static constexpr std::size_t maxParallelLookUps = 16;
  using Resolver = std::function<std::optional<std::string>(const std::string& address, const std::string& server)>;

  explicit ReverseDNSCache(Resolver resolver = defaultResolver());
  static Resolver defaultResolver();

  // The names of `addresses` (those that have one), asking `server`, maxParallelLookUps at a time,
  // for each whose last look-up is missing or at least ttl old; with no server, none and nothing
  // asked. Blocking.
  std::map<std::string, std::string> names(const std::vector<std::string>& addresses,
                                           const std::optional<std::string>& server, Date now);

 private:
  struct Entry {
    std::optional<std::string> name;
    Date resolved;
  };

  Resolver resolver_;
  std::mutex mutex_;
  std::map<std::string, Entry> entries_;
};

}  // namespace corvane
