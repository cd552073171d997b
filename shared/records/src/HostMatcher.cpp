#include "corvane/shared/records/HostMatcher.hpp"

#include "corvane/platform/helpers/Unicode.hpp"
#include "corvane/shared/records/AppIdentity.hpp"
#include "corvane/shared/records/HostnameNormalization.hpp"
#include "corvane/shared/records/IPAddress.hpp"
#include "corvane/shared/records/IPNetwork.hpp"

namespace corvane {
namespace {

constexpr std::string_view kExampleHost = "www.example.com";

std::string quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

std::string hostnameProblem(std::string_view text) {
  return quoted(text) + " is not a valid hostname, for example " + std::string(kExampleHost) + ".";
}

std::string networkProblem(std::string_view text) {
  return quoted(text) +
         " is not a valid network. Use an address and a prefix length of 0 to 32 for IPv4 or 0 to 128 for "
         "IPv6, for example 192.168.0.0/16.";
}

std::string addressProblem(std::string_view text) { return quoted(text) + " is not a valid IPv4 or IPv6 address."; }

// Normalised host name, or the text merely lower-cased when normalisation refuses it.
std::string normalizedOrLowercased(std::string_view text) {
  if (auto n = normalizedHostname(text)) return *n;
  return lowercased(text);
}

// The text an address is compared as: canonical address text, or the text lower-cased.
std::string addressComparisonText(std::string_view text) {
  if (auto canonical = IPAddress::canonicalText(text)) return *canonical;
  return lowercased(text);
}

}  // namespace

std::int64_t labelCount(std::string_view text) {
  std::int64_t count = 0;
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t dot = text.find('.', start);
    const std::size_t end = dot == std::string_view::npos ? text.size() : dot;
    if (end > start) ++count;
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return count;
}

HostMatcher HostMatcher::parsing(std::string_view raw) {
  const std::string_view text = trimmingSpacesAndTabs(raw);
  if (auto network = IPNetwork::parse(text)) {
    return cidr(network->base().description(), network->prefix());
  }
  if (auto address = IPAddress::parse(text)) {
    return HostMatcher::address(address->unmapped().description());
  }
  if (text.starts_with("*.")) {
    return suffix(normalizedOrLowercased(text.substr(2)));
  }
  return exact(normalizedOrLowercased(text));
}

std::optional<std::string> HostMatcher::validationMessage(std::string_view raw) {
  const std::string_view text = trimmingSpacesAndTabs(raw);
  if (text.empty()) return "Enter a host.";
  if (text.find('/') != std::string_view::npos) {
    if (IPNetwork::parse(text)) return std::nullopt;
    return networkProblem(text);
  }
  if (IPAddress::parse(text)) return std::nullopt;
  std::string_view host = text;
  if (host.starts_with("*.")) host.remove_prefix(2);
  return hostnameMessage(host);
}

std::optional<std::string> HostMatcher::hostnameMessage(std::string_view text) {
  if (normalizedHostname(text) && !containsWhitespace(text)) return std::nullopt;
  return hostnameProblem(text);
}

bool HostMatcher::cidrContains(std::string_view network, std::int64_t prefix, std::string_view address) {
  // make() refuses an unparsable network or an out-of-range prefix and turns an IPv4-mapped
  // network of prefix 96 or more into its IPv4 form.
  std::optional<IPNetwork> net = IPNetwork::make(network, prefix);
  if (!net) return false;
  std::optional<IPAddress> parsed = IPAddress::parse(address);
  if (!parsed) return false;
  return net->contains(parsed->unmapped());
}

std::string HostMatcher::description() const {
  return std::visit(
      [](const auto& m) -> std::string {
        using T = std::decay_t<decltype(m)>;
        if constexpr (std::is_same_v<T, Exact>)
          return m.host;
        else if constexpr (std::is_same_v<T, Suffix>)
          return "*." + m.domain;
        else if constexpr (std::is_same_v<T, Address>)
          return m.address;
        else
          return m.network + "/" + std::to_string(m.prefix);
      },
      value);
}

std::optional<std::string> HostMatcher::problem() const {
  return std::visit(
      [](const auto& m) -> std::optional<std::string> {
        using T = std::decay_t<decltype(m)>;
        if constexpr (std::is_same_v<T, Exact> || std::is_same_v<T, Suffix>) {
          const std::string& text = [&]() -> const std::string& {
            if constexpr (std::is_same_v<T, Exact>)
              return m.host;
            else
              return m.domain;
          }();
          if constexpr (std::is_same_v<T, Exact>) {
            // An exact host holding a valid network text passes, as the editor would accept it.
            if (text.find('/') != std::string::npos) return validationMessage(text);
          }
          if (!normalizedHostname(text) || containsWhitespace(text)) return hostnameProblem(text);
          return std::nullopt;
        } else if constexpr (std::is_same_v<T, Address>) {
          if (IPAddress::parse(m.address)) return std::nullopt;
          return addressProblem(m.address);
        } else {
          if (auto address = IPAddress::parse(m.network)) {
            const std::int64_t limit = address->isV4() ? 32 : 128;
            if (m.prefix >= 0 && m.prefix <= limit) return std::nullopt;
          }
          return validationMessage(m.network + "/" + std::to_string(m.prefix));
        }
      },
      value);
}

bool HostMatcher::matches(const RemoteEndpoint& endpoint) const {
  return std::visit(
      [&](const auto& m) -> bool {
        using T = std::decay_t<decltype(m)>;
        if constexpr (std::is_same_v<T, Exact> || std::is_same_v<T, Suffix>) {
          if (!endpoint.hostname) return false;
          std::optional<std::string> host = normalizedHostname(*endpoint.hostname);
          if constexpr (std::is_same_v<T, Exact>) {
            std::optional<std::string> rule = normalizedHostname(m.host);
            return host && rule && *host == *rule;
          } else {
            std::optional<std::string> rule = normalizedHostname(m.domain);
            if (!host || !rule) return false;
            const std::string dotted = "." + *rule;
            return host->ends_with(dotted);
          }
        } else if constexpr (std::is_same_v<T, Address>) {
          return addressComparisonText(m.address) == addressComparisonText(endpoint.address);
        } else {
          return cidrContains(m.network, m.prefix, endpoint.address);
        }
      },
      value);
}

HostPrecision HostMatcher::precision() const {
  return std::visit(
      [](const auto& m) -> HostPrecision {
        using T = std::decay_t<decltype(m)>;
        if constexpr (std::is_same_v<T, Suffix>)
          return {1, labelCount(m.domain)};
        else if constexpr (std::is_same_v<T, Cidr>)
          return {1, 0};
        else
          return {2, 0};
      },
      value);
}

}  // namespace corvane

std::size_t std::hash<corvane::HostMatcher>::operator()(const corvane::HostMatcher& matcher) const noexcept {
  std::size_t seed = matcher.value.index();
  std::visit(
      [&](const auto& m) {
        using T = std::decay_t<decltype(m)>;
        if constexpr (std::is_same_v<T, corvane::HostMatcher::Cidr>) {
          corvane::hashCombine(seed, std::hash<std::string>{}(m.network));
          corvane::hashCombine(seed, std::hash<std::int64_t>{}(m.prefix));
        } else {
          corvane::hashCombine(seed, std::hash<std::string>{}(matcher.description()));
        }
      },
      matcher.value);
  return seed;
}

namespace corvane::json {

Value Codec<HostMatcher>::write(const HostMatcher& matcher, DateForm) {
  return std::visit(
      [](const auto& m) -> Value {
        using T = std::decay_t<decltype(m)>;
        if constexpr (std::is_same_v<T, HostMatcher::Exact>)
          return {{"exact", {{"_0", m.host}}}};
        else if constexpr (std::is_same_v<T, HostMatcher::Suffix>)
          return {{"suffix", {{"_0", m.domain}}}};
        else if constexpr (std::is_same_v<T, HostMatcher::Address>)
          return {{"address", {{"_0", m.address}}}};
        else
          return {{"cidr", {{"network", m.network}, {"prefix", m.prefix}}}};
      },
      matcher.value);
}

HostMatcher Codec<HostMatcher>::read(const Reader& r, DateForm) {
  auto [name, payload] = r.oneOf({"exact", "suffix", "address", "cidr"});
  if (name == "exact") return HostMatcher::exact(payload.string("_0"));
  if (name == "suffix") return HostMatcher::suffix(payload.string("_0"));
  if (name == "address") return HostMatcher::address(payload.string("_0"));
  return HostMatcher::cidr(payload.string("network"), payload.integer<std::int64_t>("prefix"));
}

}  // namespace corvane::json
