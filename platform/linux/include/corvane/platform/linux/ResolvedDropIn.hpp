#pragma once
// Corvane's setting for systemd-resolved: one drop-in in resolved's configuration folder that
// sends every lookup to one resolver over TLS ("DNS=1.1.1.1#cloudflare-dns.com ...",
// "DNSOverTLS=yes", "Domains=~." so that no name goes to a network's own servers instead). The text is made here only,
// from fields checked so that none can end its line, start another or carry a comment or a second value: the
// application shows it, and the program that installs it as root builds it again from the same fields.

#include <expected>
#include <optional>
#include <string>
#include <vector>

namespace corvane::resolveddropin {

inline constexpr const char* fileName = "Corvane-Encrypted-DNS.conf";
inline constexpr const char* installedFolder = "/etc/systemd/resolved.conf.d";
inline constexpr const char* resolvedUnit = "systemd-resolved.service";

struct Fields {
  // Letters, digits and hyphens, for the setting's name in the file's first line.
  std::string id;
  // The resolver as people know it; printable, without line breaks.
  std::string name;
  // The name the resolver's TLS certificate carries.
  std::string tlsHost;
  // One to eight IPv4 or IPv6 addresses.
  std::vector<std::string> addresses;
};

// The drop-in's text, or a sentence naming the field that would not stay one value of the file.
std::expected<std::string, std::string> text(const Fields& fields);

// The fields as the installing program takes them: "install", the id, the name, the TLS name, then
// each address; and back (none for any other form; the fields themselves are checked by text()).
std::vector<std::string> installArguments(const Fields& fields);
std::optional<Fields> fieldsFromInstallArguments(const std::vector<std::string>& arguments);

}  // namespace corvane::resolveddropin
