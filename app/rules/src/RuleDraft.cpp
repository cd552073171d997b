#include "corvane/app/rules/RuleDraft.hpp"

#include <array>

#include "corvane/platform/helpers/AsciiText.hpp"
#include "corvane/shared/records/IPAddress.hpp"
#include "corvane/shared/records/IPNetwork.hpp"

namespace corvane {

namespace {

// UTF-8 forms of the horizontal spaces besides space and tab.
constexpr std::array<std::string_view, 15> wideSpaces = {"\u00A0", "\u1680", "\u2000", "\u2001", "\u2002",
                                                         "\u2003", "\u2004", "\u2005", "\u2006", "\u2007",
                                                         "\u2008", "\u2009", "\u200A", "\u202F", "\u205F"};
constexpr std::string_view ideographicSpace = "\u3000";

std::size_t leadingSpace(std::string_view text) {
  if (text.empty()) return 0;
  if (text.front() == ' ' || text.front() == '\t') return 1;
  for (std::string_view space : wideSpaces) {
    if (text.starts_with(space)) return space.size();
  }
  return text.starts_with(ideographicSpace) ? ideographicSpace.size() : 0;
}

std::size_t trailingSpace(std::string_view text) {
  if (text.empty()) return 0;
  if (text.back() == ' ' || text.back() == '\t') return 1;
  for (std::string_view space : wideSpaces) {
    if (text.ends_with(space)) return space.size();
  }
  return text.ends_with(ideographicSpace) ? ideographicSpace.size() : 0;
}

std::string hostnameAskSentence() { return "Enter a hostname, for example " + std::string(exampleHostname) + "."; }

std::optional<std::string> programMessage(const RuleDraft& draft) {
  switch (draft.appKind) {
    case RuleDraft::AppKind::signedBy:
      if (isBlank(draft.signingIdentifier)) return "Enter a signing identifier, for example deb.firefox.firefox.";
      return std::nullopt;
    case RuleDraft::AppKind::signedPrefix:
      if (isBlank(draft.signingIdentifier)) return "Enter a signing identifier prefix, for example deb.";
      return std::nullopt;
    case RuleDraft::AppKind::path:
      if (!draft.path.starts_with('/')) return "Enter an absolute executable path.";
      return std::nullopt;
    case RuleDraft::AppKind::any: return std::nullopt;
  }
  return std::nullopt;
}

std::optional<std::string> hostMessage(const RuleDraft& draft) {
  const std::string_view text = trimmedHorizontal(draft.hostValue);
  switch (draft.hostKind) {
    case RuleDraft::HostKind::any: return std::nullopt;
    case RuleDraft::HostKind::exact:
    case RuleDraft::HostKind::suffix:
      if (text.empty() || text.find(' ') != std::string_view::npos) return hostnameAskSentence();
      // A host-name rule compares names, so an address or a network typed here would never match.
      if (IPNetwork::parse(text)) return "\"" + std::string(text) + "\" is a network: choose Range to match it.";
      if (IPAddress::parse(text)) return "\"" + std::string(text) + "\" is an address: choose IP to match it.";
      return HostMatcher::validationMessage(text);
    case RuleDraft::HostKind::address:
      if (!IPAddress::parse(text)) return "Enter a valid IPv4 or IPv6 address.";
      return std::nullopt;
    case RuleDraft::HostKind::cidr: {
      if (HostMatcher::parsing(text).as<HostMatcher::Cidr>()) return std::nullopt;
      const std::string cidrAsk = "Enter a network in CIDR notation, for example 192.168.0.0/16.";
      if (text.find('/') != std::string_view::npos) {
        // The shared check always names a slashed text it cannot read; its sentence quotes it.
        return HostMatcher::validationMessage(text).value_or(cidrAsk);
      }
      return cidrAsk;
    }
  }
  return std::nullopt;
}

std::optional<TransportProtocol> transportOf(RuleDraft::TransportChoice choice) {
  switch (choice) {
    case RuleDraft::TransportChoice::any: return std::nullopt;
    case RuleDraft::TransportChoice::tcp: return TransportProtocol::tcp;
    case RuleDraft::TransportChoice::udp: return TransportProtocol::udp;
    case RuleDraft::TransportChoice::other: return TransportProtocol::other;
  }
  return std::nullopt;
}

Rule baseRule(const RuleDraft& draft) {
  Rule rule;
  rule.id = draft.id;
  rule.action = draft.action;
  rule.enabled = draft.enabled;
  rule.createdAt = draft.createdAt;
  rule.transport = transportOf(draft.transport);
  if (draft.expires) rule.expiresAt = draft.expiresAt;
  return rule;
}

}  // namespace

std::string_view trimmedHorizontal(std::string_view text) {
  while (std::size_t n = leadingSpace(text)) text.remove_prefix(n);
  while (std::size_t n = trailingSpace(text)) text.remove_suffix(n);
  return text;
}

bool isBlank(std::string_view text) { return trimmedHorizontal(text).empty(); }

RuleDraft RuleDraft::from(const Rule& rule, Date now) {
  RuleDraft draft;
  draft.id = rule.id;
  draft.action = rule.action;
  draft.enabled = rule.enabled;
  draft.createdAt = rule.createdAt;
  if (const auto* s = rule.app.as<AppMatcher::Signed>()) {
    draft.appKind = AppKind::signedBy;
    draft.signingIdentifier = s->identifier;
    draft.teamIdentifier = s->teamIdentifier.value_or("");
  } else if (const auto* p = rule.app.as<AppMatcher::SignedPrefix>()) {
    draft.appKind = AppKind::signedPrefix;
    draft.signingIdentifier = p->prefix;
  } else if (const auto* path = rule.app.as<AppMatcher::Path>()) {
    draft.appKind = AppKind::path;
    draft.path = path->path;
  } else {
    draft.appKind = AppKind::any;
  }
  if (!rule.host) {
    draft.hostKind = HostKind::any;
  } else if (const auto* e = rule.host->as<HostMatcher::Exact>()) {
    draft.hostKind = HostKind::exact;
    draft.hostValue = e->host;
  } else if (const auto* s = rule.host->as<HostMatcher::Suffix>()) {
    draft.hostKind = HostKind::suffix;
    draft.hostValue = s->domain;
  } else if (const auto* a = rule.host->as<HostMatcher::Address>()) {
    draft.hostKind = HostKind::address;
    draft.hostValue = a->address;
  } else if (const auto* c = rule.host->as<HostMatcher::Cidr>()) {
    draft.hostKind = HostKind::cidr;
    draft.hostValue = c->network + "/" + std::to_string(c->prefix);
  }
  draft.portEnabled = rule.port.has_value();
  draft.port = rule.port ? *rule.port : 443;
  if (!rule.transport) {
    draft.transport = TransportChoice::any;
  } else {
    switch (*rule.transport) {
      case TransportProtocol::tcp: draft.transport = TransportChoice::tcp; break;
      case TransportProtocol::udp: draft.transport = TransportChoice::udp; break;
      case TransportProtocol::other: draft.transport = TransportChoice::other; break;
    }
  }
  draft.expires = rule.expiresAt.has_value();
  draft.expiresAt = rule.expiresAt ? *rule.expiresAt : now + 3600;
  return draft;
}

std::optional<std::string> RuleDraft::validationMessage(Date now) const {
  if (auto message = programMessage(*this)) return message;
  if (auto message = hostMessage(*this)) return message;
  if (portEnabled && (port < 1 || port > 65535)) return "Port must be between 1 and 65535.";
  if (expires && !(expiresAt > now)) return "Expiry must be in the future.";
  return std::nullopt;
}

std::optional<Rule> RuleDraft::rule(Date now) const {
  if (validationMessage(now)) return std::nullopt;
  Rule rule = baseRule(*this);
  const std::string identifier(trimmedHorizontal(signingIdentifier));
  switch (appKind) {
    case AppKind::signedBy: {
      const std::string team(trimmedHorizontal(teamIdentifier));
      rule.app = AppMatcher::signedBy(identifier, team.empty() ? std::nullopt : std::optional(team));
      break;
    }
    case AppKind::signedPrefix: rule.app = AppMatcher::signedPrefix(identifier); break;
    case AppKind::path: rule.app = AppMatcher::path(path); break;
    case AppKind::any: rule.app = AppMatcher::any(); break;
  }
  const std::string_view text = trimmedHorizontal(hostValue);
  switch (hostKind) {
    case HostKind::any: break;
    case HostKind::exact: rule.host = HostMatcher::exact(asciiLowercased(text)); break;
    case HostKind::suffix: {
      std::string_view domain = text;
      if (domain.starts_with("*.")) domain.remove_prefix(2);
      rule.host = HostMatcher::suffix(asciiLowercased(domain));
      break;
    }
    case HostKind::address:
      rule.host = HostMatcher::address(IPAddress::canonicalText(text).value_or(std::string(text)));
      break;
    case HostKind::cidr: rule.host = HostMatcher::parsing(text); break;
  }
  if (portEnabled) rule.port = static_cast<std::uint16_t>(port);
  return rule;
}

Rule RuleDraft::previewRule(Date now) const {
  if (auto valid = rule(now)) return *valid;
  Rule rule = baseRule(*this);
  const std::string identifier(trimmedHorizontal(signingIdentifier));
  switch (appKind) {
    case AppKind::signedBy: rule.app = AppMatcher::signedBy(identifier); break;
    case AppKind::signedPrefix: rule.app = AppMatcher::signedPrefix(identifier); break;
    case AppKind::path: rule.app = AppMatcher::path(path); break;
    case AppKind::any: rule.app = AppMatcher::any(); break;
  }
  const std::string_view text = trimmedHorizontal(hostValue);
  if (hostKind != HostKind::any && !text.empty()) {
    std::string typed(text);
    if (hostKind == HostKind::suffix && !typed.starts_with("*.")) typed = "*." + typed;
    rule.host = HostMatcher::parsing(typed);
  }
  if (portEnabled && port >= 1 && port <= 65535) rule.port = static_cast<std::uint16_t>(port);
  return rule;
}

std::string_view rawValue(RuleDraft::AppKind kind) {
  switch (kind) {
    case RuleDraft::AppKind::signedBy: return "signed";
    case RuleDraft::AppKind::signedPrefix: return "signedPrefix";
    case RuleDraft::AppKind::path: return "path";
    case RuleDraft::AppKind::any: return "any";
  }
  return "any";
}

std::string_view rawValue(RuleDraft::HostKind kind) {
  switch (kind) {
    case RuleDraft::HostKind::any: return "any";
    case RuleDraft::HostKind::exact: return "exact";
    case RuleDraft::HostKind::suffix: return "suffix";
    case RuleDraft::HostKind::address: return "address";
    case RuleDraft::HostKind::cidr: return "cidr";
  }
  return "any";
}

std::string_view rawValue(RuleDraft::TransportChoice choice) {
  switch (choice) {
    case RuleDraft::TransportChoice::any: return "any";
    case RuleDraft::TransportChoice::tcp: return "tcp";
    case RuleDraft::TransportChoice::udp: return "udp";
    case RuleDraft::TransportChoice::other: return "other";
  }
  return "any";
}

std::string_view pickerTitle(RuleDraft::AppKind kind) {
  switch (kind) {
    case RuleDraft::AppKind::signedBy: return "Signed";
    case RuleDraft::AppKind::signedPrefix: return "Prefix";
    case RuleDraft::AppKind::path: return "Path";
    case RuleDraft::AppKind::any: return "Any";
  }
  return "Any";
}

std::string_view pickerTitle(RuleDraft::HostKind kind) {
  switch (kind) {
    case RuleDraft::HostKind::any: return "Any";
    case RuleDraft::HostKind::exact: return "Exact";
    case RuleDraft::HostKind::suffix: return "Suffix";
    case RuleDraft::HostKind::address: return "IP";
    case RuleDraft::HostKind::cidr: return "Range";
  }
  return "Any";
}

std::string_view pickerTitle(RuleDraft::TransportChoice choice) {
  switch (choice) {
    case RuleDraft::TransportChoice::any: return "Any";
    case RuleDraft::TransportChoice::tcp: return "TCP";
    case RuleDraft::TransportChoice::udp: return "UDP";
    case RuleDraft::TransportChoice::other: return "OTHER";
  }
  return "Any";
}

std::vector<RuleDraft::AppKind> allAppKinds() {
  return {RuleDraft::AppKind::signedBy, RuleDraft::AppKind::signedPrefix, RuleDraft::AppKind::path,
          RuleDraft::AppKind::any};
}

std::vector<RuleDraft::HostKind> allHostKinds() {
  return {RuleDraft::HostKind::any, RuleDraft::HostKind::exact, RuleDraft::HostKind::suffix,
          RuleDraft::HostKind::address, RuleDraft::HostKind::cidr};
}

std::vector<RuleDraft::TransportChoice> allTransportChoices() {
  return {RuleDraft::TransportChoice::any, RuleDraft::TransportChoice::tcp, RuleDraft::TransportChoice::udp,
          RuleDraft::TransportChoice::other};
}

std::string_view hostValueLabel(RuleDraft::HostKind kind) {
  switch (kind) {
    case RuleDraft::HostKind::any: return "";
    case RuleDraft::HostKind::exact: return "Hostname";
    case RuleDraft::HostKind::suffix: return "Domain";
    case RuleDraft::HostKind::address: return "Address";
    case RuleDraft::HostKind::cidr: return "Network";
  }
  return "";
}

std::string hostValuePlaceholder(RuleDraft::HostKind kind) {
  switch (kind) {
    case RuleDraft::HostKind::any: return "";
    case RuleDraft::HostKind::exact: return std::string(exampleHostname);
    case RuleDraft::HostKind::suffix:
      return std::string(exampleDomain) + " (subdomains only, not " + std::string(exampleDomain) + " itself)";
    case RuleDraft::HostKind::address: return std::string(exampleAddress);
    case RuleDraft::HostKind::cidr: return "192.168.0.0/16";
  }
  return "";
}

}  // namespace corvane
