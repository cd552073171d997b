#include "corvane/shared/dns/DNSQueryLog.hpp"

#include <algorithm>
#include <array>
#include <string_view>
#include <unordered_set>
#include <utility>

#include "corvane/shared/records/HostnameNormalization.hpp"
#include "corvane/shared/records/IPAddress.hpp"

namespace corvane {
namespace {

constexpr double creditWindow = 120;
constexpr double creditLead = 1;
constexpr double bypassRepeatWindow = 60;
constexpr std::size_t bypassRepeatRows = 200;
constexpr double minute = 60;

// Public DNS-over-HTTPS and DNS-over-TLS endpoints, by their published names.
const std::unordered_set<std::string_view>& encryptedDNSHosts() {
  static const std::unordered_set<std::string_view> hosts{
      // Google Public DNS
      "dns.google", "dns.google.com", "8888.google",
      // Cloudflare
      "cloudflare-dns.com", "one.one.one.one", "1dot1dot1dot1.cloudflare-dns.com",
      // Quad9
      "dns.quad9.net", "dns9.quad9.net", "dns10.quad9.net", "dns11.quad9.net",
      // OpenDNS
      "doh.opendns.com", "dns.opendns.com",
      // AdGuard DNS
      "dns.adguard.com", "dns.adguard-dns.com",
      // NextDNS
      "dns.nextdns.io",
      // CleanBrowsing
      "doh.cleanbrowsing.org",
      // Mullvad
      "dns.mullvad.net", "adblock.dns.mullvad.net",
      // DNS.SB
      "doh.dns.sb",
      // AliDNS
      "dns.alidns.com",
      // DNSPod
      "doh.pub",
      // Control D
      "freedns.controld.com", "dns.controld.com"};
  return hosts;
}

// Cloudflare's, NextDNS's, Control D's and AdGuard DNS's per-user encrypted-DNS domains.
constexpr std::array<std::string_view, 4> encryptedDNSHostSuffixes{".cloudflare-dns.com", ".dns.nextdns.io",
                                                                   ".dns.controld.com", ".dns.adguard-dns.com"};

const std::unordered_set<std::string_view>& encryptedDNSAddresses() {
  static const std::unordered_set<std::string_view> addresses{
      // Cloudflare
      "1.1.1.1", "1.0.0.1", "1.1.1.2", "1.0.0.2", "1.1.1.3", "1.0.0.3", "2606:4700:4700::1111", "2606:4700:4700::1001",
      "2606:4700:4700::1112", "2606:4700:4700::1002",
      // Google Public DNS
      "8.8.8.8", "8.8.4.4", "2001:4860:4860::8888", "2001:4860:4860::8844",
      // Quad9
      "9.9.9.9", "149.112.112.112", "9.9.9.11", "149.112.112.11", "2620:fe::fe", "2620:fe::9",
      // AdGuard DNS
      "94.140.14.14", "94.140.15.15",
      // OpenDNS
      "208.67.222.222", "208.67.220.220",
      // NextDNS
      "45.90.28.0", "45.90.30.0",
      // CleanBrowsing
      "185.228.168.9", "185.228.169.9"};
  return addresses;
}

std::string canonical(std::string_view address) {
  if (auto text = IPAddress::canonicalText(address)) return std::move(*text);
  return std::string(address);
}

// Lower case without trailing dots; none without a host name.
std::optional<std::string> flowHost(const FlowEvent& flow) {
  if (!flow.remote.hostname) return std::nullopt;
  std::string_view host = *flow.remote.hostname;
  while (host.size() > 1 && host.ends_with('.')) host.remove_suffix(1);
  if (auto normalized = normalizedHostname(host)) return normalized;
  std::string lowered(host);
  for (char& c : lowered)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return lowered;
}

}  // namespace

std::string DNSQueryRecord::typeName(std::uint16_t type) {
  switch (type) {
    case 1: return "A";
    case 2: return "NS";
    case 5: return "CNAME";
    case 6: return "SOA";
    case 12: return "PTR";
    case 15: return "MX";
    case 16: return "TXT";
    case 28: return "AAAA";
    case 33: return "SRV";
    case 64: return "SVCB";
    case 65: return "HTTPS";
    default: return "TYPE" + std::to_string(type);
  }
}

DNSQueryLog::DNSQueryLog(std::size_t capacity, std::string systemResolverExecutable)
    : capacity_(capacity), systemResolverExecutable_(std::move(systemResolverExecutable)) {}

bool DNSQueryLog::isEncryptedDNSHost(std::string_view host) {
  if (encryptedDNSHosts().contains(host)) return true;
  for (std::string_view suffix : encryptedDNSHostSuffixes)
    if (host.ends_with(suffix)) return true;
  return false;
}

bool DNSQueryLog::isEncryptedDNSAddress(std::string_view address) { return encryptedDNSAddresses().contains(address); }

bool DNSQueryLog::isSystemResolver(const AppIdentity& app) const {
  return !systemResolverExecutable_.empty() && app.path == systemResolverExecutable_;
}

void DNSQueryLog::clear() {
  records_.clear();
  canonicalAnswers_.clear();
}

void DNSQueryLog::insert(DNSQueryRecord record, std::vector<std::string> canonicalAnswers) {
  records_.push_front(std::move(record));
  canonicalAnswers_.push_front(std::move(canonicalAnswers));
  while (records_.size() > capacity_) {
    records_.pop_back();
    canonicalAnswers_.pop_back();
  }
}

void DNSQueryLog::add(const DNSActivity& activity) {
  DNSQueryRecord record;
  record.id = activity.id;
  record.date = activity.date;
  if (!isSystemResolver(activity.app)) record.apps.push_back(activity.app);
  record.carrier = activity.app;
  record.name = activity.name;
  record.type = DNSQueryRecord::typeName(activity.type);
  record.answers = activity.answers;
  record.resolver = activity.resolver;
  record.latency = activity.latency;
  switch (activity.responseCode) {
    case 0: record.result = {DNSQueryRecord::Result::Kind::answered, 0}; break;
    case 3: record.result = {DNSQueryRecord::Result::Kind::noSuchName, 0}; break;
    default: record.result = DNSQueryRecord::Result::failed(activity.responseCode);
  }
  std::vector<std::string> canonicalAnswers;
  canonicalAnswers.reserve(record.answers.size());
  for (const std::string& answer : record.answers) canonicalAnswers.push_back(canonical(answer));
  insert(std::move(record), std::move(canonicalAnswers));
}

std::optional<std::string> DNSQueryLog::bypassResolver(const FlowEvent& flow) const {
  if (flow.direction != FlowDirection::outbound) return std::nullopt;
  if (flow.remote.port != 443 && flow.remote.port != 853) return std::nullopt;
  if (flow.app.signingIdentifier == applicationIdentifier || isSystemResolver(flow.app)) return std::nullopt;
  const std::optional<std::string> host = flowHost(flow);
  const bool listedHost = host && isEncryptedDNSHost(*host);
  if (!listedHost && !isEncryptedDNSAddress(canonical(flow.remote.address))) return std::nullopt;
  return (host ? *host : flow.remote.address) + ":" + std::to_string(flow.remote.port);
}

void DNSQueryLog::addBypass(const FlowEvent& flow, const std::string& resolver) {
  const std::size_t looked = std::min(records_.size(), bypassRepeatRows);
  for (std::size_t i = 0; i < looked; ++i) {
    const DNSQueryRecord& row = records_[i];
    if (row.result.kind == DNSQueryRecord::Result::Kind::bypass && !row.apps.empty() && row.apps.front() == flow.app &&
        row.resolver == resolver && flow.date - row.date < bypassRepeatWindow) {
      return;
    }
  }
  DNSQueryRecord record;
  record.id = flow.id;
  record.date = flow.date;
  record.apps.push_back(flow.app);
  record.carrier = flow.app;
  record.name = bypassName;
  record.type = flow.remote.port == 853 ? "DoT" : "DoH";
  record.resolver = resolver;
  record.result = {DNSQueryRecord::Result::Kind::bypass, 0};
  insert(std::move(record), {});
}

bool DNSQueryLog::attribute(const FlowEvent& flow) {
  if (flow.direction != FlowDirection::outbound || records_.empty()) return false;
  const std::string address = canonical(flow.remote.address);
  const std::optional<std::string> host = flowHost(flow);
  for (std::size_t i = 0; i < records_.size(); ++i) {
    DNSQueryRecord& row = records_[i];
    if (flow.date - row.date > creditWindow) return false;
    if (row.date - flow.date > creditLead || row.result.kind == DNSQueryRecord::Result::Kind::bypass ||
        row.answers.empty()) {
      continue;
    }
    bool holds = false;
    for (const std::string& answer : canonicalAnswers_[i]) {
      if (answer == address) {
        holds = true;
        break;
      }
    }
    if (!holds || (host && row.name != *host)) continue;
    for (const AppIdentity& app : row.apps)
      if (app == flow.app) return false;
    row.apps.push_back(flow.app);
    return true;
  }
  return false;
}

std::size_t DNSQueryLog::queriesPerMinute(Date now) const {
  std::size_t count = 0;
  for (const DNSQueryRecord& row : records_) {
    if (now - row.date > minute) break;
    if (row.result.kind != DNSQueryRecord::Result::Kind::bypass) ++count;
  }
  return count;
}

}  // namespace corvane
