#pragma once
// Which remote hosts a rule covers, and how the typed host text becomes one.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "corvane/platform/Json.hpp"
#include "corvane/shared/records/RemoteEndpoint.hpp"

namespace corvane {

// How narrowly a rule names its host; a greater value is more precise.
struct HostPrecision {
  std::int64_t level = 0;  // 0 no host, 1 a range (suffix or network), 2 one host
  std::int64_t depth = 0;  // labels of a suffix, else 0

  auto operator<=>(const HostPrecision&) const = default;
};

struct HostMatcher {
  struct Exact {
    std::string host;
    bool operator==(const Exact&) const = default;
  };
  // Strict sub-domains of a domain, stored without the leading "*.".
  struct Suffix {
    std::string domain;
    bool operator==(const Suffix&) const = default;
  };
  struct Address {
    std::string address;
    bool operator==(const Address&) const = default;
  };
  struct Cidr {
    std::string network;
    std::int64_t prefix = 0;
    bool operator==(const Cidr&) const = default;
  };

  // Texts are kept as stored; nothing is normalised when a matcher is read.
  std::variant<Exact, Suffix, Address, Cidr> value;

  static HostMatcher exact(std::string host) { return {Exact{std::move(host)}}; }
  static HostMatcher suffix(std::string domain) { return {Suffix{std::move(domain)}}; }
  static HostMatcher address(std::string address) { return {Address{std::move(address)}}; }
  static HostMatcher cidr(std::string network, std::int64_t prefix) { return {Cidr{std::move(network), prefix}}; }

  // A matcher from text the user typed or a flow carried; never fails.
  static HostMatcher parsing(std::string_view text);

  // Nothing when the typed text is acceptable, else the message to show.
  static std::optional<std::string> validationMessage(std::string_view text);
  static std::optional<std::string> hostnameMessage(std::string_view text);

  // Whether the address lies in the network, by the same steps as a cidr matcher.
  static bool cidrContains(std::string_view network, std::int64_t prefix, std::string_view address);

  // Display text: "*.example.com", "10.0.0.0/8", ...
  std::string description() const;
  // What is wrong with a stored matcher's text, if anything.
  std::optional<std::string> problem() const;
  bool matches(const RemoteEndpoint& endpoint) const;
  HostPrecision precision() const;

  template <class T>
  const T* as() const {
    return std::get_if<T>(&value);
  }

  bool operator==(const HostMatcher&) const = default;
};

// The precision of a rule that names no host.
inline constexpr HostPrecision noHostPrecision{0, 0};

// Number of non-empty pieces of a text split at ".".
std::int64_t labelCount(std::string_view text);

}  // namespace corvane

template <>
struct std::hash<corvane::HostMatcher> {
  std::size_t operator()(const corvane::HostMatcher& matcher) const noexcept;
};

template <>
struct corvane::json::Codec<corvane::HostMatcher> {
  static Value write(const HostMatcher& matcher, DateForm form);
  static HostMatcher read(const Reader& reader, DateForm form);
};
