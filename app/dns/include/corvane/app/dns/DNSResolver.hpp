#pragma once
// One public encrypted-DNS resolver, the profile that routes this computer's lookups to it, and
// whether encrypted DNS is in effect. systemd-resolved speaks DNS over TLS (not over HTTPS), so the
// profile is a resolved.conf drop-in naming each address with the server's TLS name
// ("DNS=1.1.1.1#cloudflare-dns.com") and requiring TLS; for HTTPS there is no profile. The reader
// asks resolved for its DNSOverTLS setting (the Manager's and each link's) and NetworkManager for
// each active profile's connection.dns-over-tls; either saying "yes" means encrypted DNS is on, and
// neither running means off.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "corvane/platform/linux/ResolvedDropIn.hpp"

namespace corvane {

struct DNSResolver {
  // The drop-in's file name, for the views to install.
  static constexpr const char* profileFileName = resolveddropin::fileName;

  std::string id;
  std::string name;
  std::string dohURL;
  std::string dotHost;
  std::vector<std::string> addresses;

  // The drop-in's text over TLS; none over HTTPS, and none when a field would not stay one value
  // of the file (a line break, a "#" or white space in a name, a text that is no address).
  static std::optional<std::string> configurationProfile(const DNSResolver& resolver, bool useTLS);
  // What the drop-in is made of, as the program that installs it takes it.
  static resolveddropin::Fields dropInFields(const DNSResolver& resolver);
  // `busAddress` empty: the system bus.
  static bool encryptedDNSInEffect(const std::string& busAddress = {});
  // Whether programs send their lookups to systemd-resolved: the resolv.conf they read names its
  // stub (127.0.0.53, or 127.0.0.54). Empty `resolvConf`: CORVANE_RESOLV_CONF, else /etc/resolv.conf.
  static bool systemdResolvedInUse(const std::filesystem::path& resolvConf = {});

  bool operator==(const DNSResolver&) const = default;
};

}  // namespace corvane
