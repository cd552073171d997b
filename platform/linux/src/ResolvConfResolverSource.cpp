#include "corvane/platform/linux/ResolvConfResolverSource.hpp"
#include "corvane/platform/SystemResolverSource.hpp"

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "corvane/platform/helpers/FileReading.hpp"

namespace corvane {

namespace {

// resolv.conf is a few lines; anything far larger is not a resolver configuration.
constexpr std::size_t maxResolvConfBytes = 1 << 20;

std::filesystem::path settingOr(const char* name, const char* fallback) {
  const char* value = std::getenv(name);
  if (value != nullptr && value[0] == '/') return value;
  return fallback;
}

std::vector<std::string> nameserversIn(const std::filesystem::path& path) {
  const std::expected<std::string, int> text = readAtMost(path, maxResolvConfBytes, Overlong::cut);
  if (!text) return {};
  return resolvConfNameservers(*text);
}

}  // namespace

std::vector<std::string> resolvConfNameservers(std::string_view text) {
  constexpr std::string_view keyword = "nameserver";
  std::vector<std::string> addresses;
  while (!text.empty()) {
    const auto newline = text.find('\n');
    std::string_view line = text.substr(0, newline);
    text = newline == std::string_view::npos ? std::string_view{} : text.substr(newline + 1);
    if (line.size() <= keyword.size() || !line.starts_with(keyword)) continue;
    if (line[keyword.size()] != ' ' && line[keyword.size()] != '\t') continue;
    line.remove_prefix(keyword.size());
    const auto start = line.find_first_not_of(" \t");
    if (start == std::string_view::npos) continue;
    line.remove_prefix(start);
    const auto end = line.find_first_of(" \t");
    addresses.emplace_back(line.substr(0, end));
  }
  return addresses;
}

ResolvConfResolverSource::Files ResolvConfResolverSource::filesFromEnvironment() {
  return Files{settingOr("CORVANE_RESOLV_CONF", "/etc/resolv.conf"),
               settingOr("CORVANE_SYSTEMD_RESOLV_CONF", "/run/systemd/resolve/resolv.conf")};
}

ResolvConfResolverSource::ResolvConfResolverSource() : ResolvConfResolverSource(filesFromEnvironment()) {}

ResolvConfResolverSource::ResolvConfResolverSource(Files files) : files_(std::move(files)) {}

std::vector<std::string> ResolvConfResolverSource::resolverAddressTexts() const {
  auto addresses = nameserversIn(files_.resolvConf);
  bool usesStub = false;
  for (const auto& address : addresses) usesStub = usesStub || address == systemdResolvedStubAddress;
  if (usesStub) {
    // The stub forwards to these; they receive the lookups of systemd-resolved itself.
    auto upstream = nameserversIn(files_.upstreamResolvConf);
    addresses.insert(addresses.end(), std::make_move_iterator(upstream.begin()),
                     std::make_move_iterator(upstream.end()));
  }
  return addresses;
}

std::filesystem::path systemDNSResponderPath() {
  return settingOr("CORVANE_DNS_RESPONDER", "/usr/lib/systemd/systemd-resolved");
}

}  // namespace corvane
