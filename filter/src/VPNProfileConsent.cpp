#include "corvane/filter/VPNProfileConsent.hpp"

#include <algorithm>
#include <iterator>
#include <optional>
#include <utility>

#include "corvane/shared/records/IPAddress.hpp"

namespace corvane {
namespace {

std::optional<std::string> addressText(std::string_view text) {
  const std::optional<IPAddress> address = IPAddress::parse(text);
  if (!address) return std::nullopt;
  return address->unmapped().description();
}

// A profile's UUID as NetworkManager writes them, in hex and dashes.
bool plausibleUUID(std::string_view text) {
  return !text.empty() && text.size() <= 64 && std::all_of(text.begin(), text.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == '-';
  });
}

// A server as the file can hold it: a host name or an address, one word of visible characters.
bool plausibleServer(std::string_view text) {
  return !text.empty() && text.size() <= 255 &&
         std::all_of(text.begin(), text.end(), [](char c) { return c > ' ' && c < 0x7f; });
}

std::vector<std::string_view> words(std::string_view line) {
  std::vector<std::string_view> out;
  while (!line.empty()) {
    const auto end = line.find(' ');
    out.push_back(line.substr(0, end));
    line = end == std::string_view::npos ? std::string_view{} : line.substr(end + 1);
  }
  return out;
}

using ConsentedServers = std::map<std::string, std::vector<std::string>>;

std::expected<ConsentedServers, std::string> decodeConsent(std::string_view rest) {
  ConsentedServers servers;
  while (!rest.empty()) {
    const auto end = rest.find('\n');
    const std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
    if (line.empty()) continue;
    const std::vector<std::string_view> fields = words(line);
    if (!plausibleUUID(fields.front()) || !std::all_of(fields.begin() + 1, fields.end(), plausibleServer)) {
      // Not ours: a consent read wrong would let servers through, so none is taken from it.
      return std::unexpected("A line of the file is not a profile's UUID and its servers.");
    }
    servers[std::string(fields.front())] = std::vector<std::string>(fields.begin() + 1, fields.end());
  }
  return servers;
}

std::expected<std::string, std::string> encodeConsent(const ConsentedServers& servers) {
  std::string text;
  for (const auto& [uuid, kept] : servers) {
    text += uuid;
    for (const std::string& server : kept) text += " " + server;
    text += "\n";
  }
  return text;
}

}  // namespace

bool isServerOf(const VPNProfile& profile, std::string_view endpoint) {
  if (std::find(profile.servers.begin(), profile.servers.end(), endpoint) != profile.servers.end()) return true;
  const std::optional<std::string> address = addressText(endpoint);
  if (!address) return false;
  return std::any_of(profile.servers.begin(), profile.servers.end(),
                     [&](const std::string& server) { return addressText(server) == address; });
}

VPNProfileConsent::VPNProfileConsent(std::filesystem::path file, ClockPtr clock)
    : clock_(std::move(clock)),
      // The helpers' state folder is made by whichever program writes there first.
      stored_(StoredFile(std::move(file), "VPN consent file", log_, {.folderMode = 0755}),
              {decodeConsent, encodeConsent}) {
  servers_ = stored_.load(clock_->now()).value_or(ConsentedServers{});
}

bool VPNProfileConsent::consented(const VPNProfile& profile, std::string_view endpoint) const {
  std::lock_guard guard(lock_);
  const auto kept = servers_.find(profile.uuid);
  if (kept == servers_.end()) return false;
  // Both the profile as read now and as consented to must name the server.
  VPNProfile asConsented = profile;
  asConsented.servers = kept->second;
  return isServerOf(profile, endpoint) && isServerOf(asConsented, endpoint);
}

bool VPNProfileConsent::add(const std::vector<VPNProfile>& profiles) {
  std::lock_guard guard(lock_);
  bool changed = false;
  for (const VPNProfile& profile : profiles) {
    if (!plausibleUUID(profile.uuid)) continue;
    std::vector<std::string> servers;
    std::copy_if(profile.servers.begin(), profile.servers.end(), std::back_inserter(servers), plausibleServer);
    const auto kept = servers_.find(profile.uuid);
    if (kept != servers_.end() && kept->second == servers) continue;
    servers_[profile.uuid] = std::move(servers);
    changed = true;
  }
  if (!changed) return true;
  if (std::expected<void, FileError> saved = stored_.save(servers_, clock_->now()); !saved) {
    log_.error(saved.error().message);
    return false;
  }
  return true;
}

}  // namespace corvane
