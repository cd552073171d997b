#pragma once
// The VPN profiles whose servers the kill switch may let through without asking again: a session
// can add a NetworkManager profile without a password, so the first time a profile's servers are
// asked for, the change passes the authorization check, and the profile's UUID is kept here with
// the servers it had then. Later servers of that set (a reconnect to another of them) pass unasked;
// a server the profile gained since (a session can edit its own profiles too) asks again, so consent
// to a profile never stretches to wherever it is later pointed. Kept in a root-owned file of one
// profile a line, its UUID and its servers apart by spaces; an unreadable file is moved aside and
// counts as no consent at all.

#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "corvane/platform/Clock.hpp"
#include "corvane/platform/Log.hpp"
#include "corvane/platform/helpers/StoredRecordFile.hpp"
#include "corvane/platform/systembus/VPNProfiles.hpp"

namespace corvane {

class VPNProfileConsent {
 public:
  // Reads `file` once; a missing file is no consent yet.
  VPNProfileConsent(std::filesystem::path file, ClockPtr clock);

  // Whether `endpoint` is one of the servers `profile` was consented to with.
  bool consented(const VPNProfile& profile, std::string_view endpoint) const;
  // Keeps the profiles given with their servers as they are now, in place of what was kept for
  // them; false (logged) when the file could not be written, and then the consent lasts only while
  // the filter runs.
  bool add(const std::vector<VPNProfile>& profiles);

 private:
  ClockPtr clock_;
  const Logger log_{"quillot.corvane.filter", "vpn-consent"};
  mutable std::mutex lock_;
  // Guarded by lock_.
  StoredRecordFile<std::map<std::string, std::vector<std::string>>> stored_;
  std::map<std::string, std::vector<std::string>> servers_;  // by profile UUID
};

using VPNProfileConsentPtr = std::shared_ptr<VPNProfileConsent>;

// The servers a change adds to the kill switch's exemptions, against NetworkManager's VPN
// profiles: an added endpoint is a profile's server when it equals one as text or, both being
// addresses, as the same address.
struct VPNServerClaims {
  // Added endpoints that are servers of profiles already consented to.
  std::set<std::string> vouched;
  // Added endpoints no consent covers yet, and their profiles: UUIDs, names and the profiles as
  // read, to keep once the change is authorized.
  std::set<std::string> pendingEndpoints;
  std::set<std::string> pendingProfiles;
  std::vector<std::string> pendingNames;
  std::vector<VPNProfile> toConsent;
};
// `consented(profile, endpoint)`: whether a consent covers that server of that profile.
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
      if (consented(profile, endpoint)) {
        vouched = true;
        break;
      }
      if (!pending) pending = &profile;
    }
    if (vouched) {
      claims.vouched.insert(endpoint);
    } else if (pending) {
      claims.pendingEndpoints.insert(endpoint);
      if (claims.pendingProfiles.insert(pending->uuid).second) {
        claims.pendingNames.push_back(pending->name);
        claims.toConsent.push_back(*pending);
      }
    }
  }
  return claims;
}

}  // namespace corvane
