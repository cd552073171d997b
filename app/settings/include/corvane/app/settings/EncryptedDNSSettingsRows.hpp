#pragma once
// The Encrypted DNS pane: whether encrypted DNS is in effect, the public resolver chosen (stored in
// the user defaults), and the action that installs it as a systemd-resolved setting. resolved
// speaks DNS over TLS only, so TLS is what the pane offers, saying why there is no HTTPS; where
// this computer's lookups do not go through resolved, it says what is needed instead. Pure values.

#include <optional>
#include <string>
#include <vector>

#include "corvane/app/dns/DNSResolver.hpp"
#include "corvane/app/settings/SettingsRows.hpp"

namespace corvane {

inline constexpr const char* dnsResolverKey = "corvane.dns.resolver";
inline constexpr const char* defaultDNSResolverID = "cloudflare";
// The row that tells how the last change went.
inline constexpr const char* encryptedDNSNoticeLabel = "Last change";
// The row that tells what this computer needs before encrypted DNS can be installed.
inline constexpr const char* encryptedDNSNeededLabel = "Needed first";

namespace EncryptedDNSActions {
inline constexpr const char* resolver = "dnsResolver";
inline constexpr const char* check = "dnsCheck";
inline constexpr const char* install = "dnsInstall";
inline constexpr const char* remove = "dnsRemove";
}  // namespace EncryptedDNSActions

// The public resolvers the pane offers, in the picker's order; Cloudflare first.
const std::vector<DNSResolver>& encryptedDNSResolvers();
// The resolver with this id; any other id gives Cloudflare's.
const DNSResolver& encryptedDNSResolver(const std::string& id);

struct EncryptedDNSNotice {
  std::string text;
  bool isError = false;
  bool operator==(const EncryptedDNSNotice&) const = default;
};

struct EncryptedDNSInputs {
  // None: encrypted DNS is not on this system yet.
  bool available = true;
  std::string resolverID = defaultDNSResolverID;
  // Whether this computer's lookups go through systemd-resolved; none: not read yet.
  std::optional<bool> resolvedInUse;
  // None: not read yet (the reader runs when the pane is made).
  std::optional<bool> active;
  // Corvane's setting is in resolved's folder.
  bool installed = false;
  // Writing or removing the setting is under way.
  bool working = false;
  std::optional<EncryptedDNSNotice> notice;
};

std::string encryptedDNSStatusText(const std::optional<bool>& active);
std::vector<SettingsGroupSpec> encryptedDNSGroups(const EncryptedDNSInputs& inputs);

}  // namespace corvane
