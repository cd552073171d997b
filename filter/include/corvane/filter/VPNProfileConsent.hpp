#pragma once
// The VPN profiles whose servers the kill switch may let through without asking again: a session
// can add a NetworkManager profile without a password, so the first time a profile's servers are
// asked for, the change passes the authorization check, and its UUID is kept here. Later servers
// of the same profile (a reconnect to another of its servers) pass unasked. Kept in a root-owned
// file of one UUID a line; an unreadable file is moved aside and counts as no consent at all.

#include <filesystem>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "corvane/platform/Clock.hpp"
#include "corvane/platform/Log.hpp"
#include "corvane/platform/systembus/VPNProfiles.hpp"

namespace corvane {

class VPNProfileConsent {
 public:
  // Reads `file` once; a missing file is no consent yet.
  VPNProfileConsent(std::filesystem::path file, ClockPtr clock);

  bool consented(std::string_view uuid) const;
  // Keeps the UUIDs given; false (logged) when the file could not be written, and then the
  // consent lasts only while the filter runs.
  bool add(const std::set<std::string>& uuids);

 private:
  std::filesystem::path file_;
  ClockPtr clock_;
  const Logger log_{"quillot.corvane.filter", "vpn-consent"};
  mutable std::mutex lock_;
  std::set<std::string> uuids_;
  bool asidePending_ = false;
};

using VPNProfileConsentPtr = std::shared_ptr<VPNProfileConsent>;

// The servers a change adds to the kill switch's exemptions, against NetworkManager's VPN
// profiles: an added endpoint is a profile's server when it equals one as text or, both being
// addresses, as the same address.
struct VPNServerClaims {
  // Added endpoints that are servers of profiles already consented to.
  std::set<std::string> vouched;
  // Added endpoints whose profiles were never consented to, and those profiles' UUIDs and names.
  std::set<std::string> pendingEndpoints;
  std::set<std::string> pendingProfiles;
  std::vector<std::string> pendingNames;
};
template <class Consented>
VPNServerClaims vpnServerClaims(const std::set<std::string>& added, const std::vector<VPNProfile>& profiles,
                                const Consented& consented);

bool isServerOf(const VPNProfile& profile, std::string_view endpoint);

template <class Consented>
VPNServerClaims vpnServerClaims(const std::set<std::string>& added, const std::vector<VPNProfile>& profiles,
                                const Consented& consented) {
  VPNServerClaims claims;
  for (const std::string& endpoint : added) {
    const VPNProfile* pending = nullptr;
    bool vouched = false;
    for (const VPNProfile& profile : profiles) {
      if (!isServerOf(profile, endpoint)) continue;
      if (consented(profile.uuid)) {
        vouched = true;
        break;
      }
      if (!pending) pending = &profile;
    }
    if (vouched) {
      claims.vouched.insert(endpoint);
    } else if (pending) {
      claims.pendingEndpoints.insert(endpoint);
      if (claims.pendingProfiles.insert(pending->uuid).second) claims.pendingNames.push_back(pending->name);
    }
  }
  return claims;
}

}  // namespace corvane
