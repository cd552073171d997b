#include "corvane/shared/records/VPNClient.hpp"

#include <string_view>

namespace corvane {
namespace {

bool isAsciiAlphanumeric(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

bool isWellFormedBundleIdentifier(std::string_view text) {
  if (text.size() >= 256) return false;
  std::size_t labels = 0;
  std::size_t labelLength = 0;
  for (const char c : text) {
    if (c == '.') {
      if (labelLength == 0) return false;
      ++labels;
      labelLength = 0;
    } else if (isAsciiAlphanumeric(c) || c == '_' || c == '-') {
      ++labelLength;
    } else {
      return false;
    }
  }
  if (labelLength == 0) return false;
  return labels + 1 >= 2;
}

bool isWellFormedTeamIdentifier(std::string_view text) {
  if (text.empty() || text.size() > 32) return false;
  for (const char c : text) {
    if (!isAsciiAlphanumeric(c)) return false;
  }
  return true;
}

}  // namespace

bool VPNClient::isWellFormed() const {
  return isWellFormedBundleIdentifier(bundleIdentifier) && isWellFormedTeamIdentifier(teamIdentifier);
}

bool isVPNClient(const AppIdentity& app, const std::set<VPNClient>& clients) {
  if (!app.signingIdentifier || !app.teamIdentifier || app.teamIdentifier->empty()) return false;
  const std::string_view signing = *app.signingIdentifier;
  for (const VPNClient& client : clients) {
    if (!client.isWellFormed() || client.teamIdentifier != *app.teamIdentifier) continue;
    const std::string_view bundle = client.bundleIdentifier;
    if (signing == bundle) return true;
    // A longer identifier counts only below a dot: "com.vpn.appx" is another program than "com.vpn.app".
    if (signing.size() > bundle.size() && signing.starts_with(bundle) && signing[bundle.size()] == '.') return true;
  }
  return false;
}

}  // namespace corvane

std::size_t std::hash<corvane::VPNClient>::operator()(const corvane::VPNClient& client) const noexcept {
  std::size_t seed = std::hash<std::string>{}(client.bundleIdentifier);
  corvane::hashCombine(seed, std::hash<std::string>{}(client.teamIdentifier));
  return seed;
}

namespace corvane::json {

Value Codec<VPNClient>::write(const VPNClient& client, DateForm) {
  Value v = Value::object();
  v["bundleIdentifier"] = client.bundleIdentifier;
  v["teamIdentifier"] = client.teamIdentifier;
  return v;
}

VPNClient Codec<VPNClient>::read(const Reader& r, DateForm) {
  VPNClient client;
  client.bundleIdentifier = r.string("bundleIdentifier");
  client.teamIdentifier = r.string("teamIdentifier");
  return client;
}

}  // namespace corvane::json
