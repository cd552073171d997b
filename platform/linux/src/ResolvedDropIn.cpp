#include "corvane/platform/linux/ResolvedDropIn.hpp"

#include <arpa/inet.h>

#include <algorithm>
#include <array>

namespace corvane::resolveddropin {
namespace {

constexpr std::size_t maximumAddresses = 8;

bool isIdentifier(const std::string& text) {
  return !text.empty() && text.size() <= 32 && std::all_of(text.begin(), text.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
  });
}

// No control character (line breaks among them), so the name stays inside its comment line.
bool isDisplayName(const std::string& text) {
  return !text.empty() && text.size() <= 64 && std::none_of(text.begin(), text.end(), [](char c) {
    return static_cast<unsigned char>(c) < 0x20 || c == 0x7f;
  });
}

bool isServerName(const std::string& text) {
  if (text.empty() || text.size() > 253 || text.front() == '.' || text.front() == '-') return false;
  return std::all_of(text.begin(), text.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-';
  });
}

// The address in its usual form; none for anything that is not exactly one address (a zone, a
// port, a second address, white space).
std::optional<std::string> canonicalAddress(const std::string& text) {
  std::array<unsigned char, 16> bytes{};
  std::array<char, INET6_ADDRSTRLEN> written{};
  if (::inet_pton(AF_INET, text.c_str(), bytes.data()) == 1) {
    if (::inet_ntop(AF_INET, bytes.data(), written.data(), written.size()) == nullptr) return std::nullopt;
    return std::string(written.data());
  }
  if (::inet_pton(AF_INET6, text.c_str(), bytes.data()) == 1) {
    if (::inet_ntop(AF_INET6, bytes.data(), written.data(), written.size()) == nullptr) return std::nullopt;
    return std::string(written.data());
  }
  return std::nullopt;
}

}  // namespace

std::expected<std::string, std::string> text(const Fields& fields) {
  if (!isIdentifier(fields.id))
    return std::unexpected("The resolver's identifier is not one word of letters and digits.");
  if (!isDisplayName(fields.name))
    return std::unexpected("The resolver's name is empty, too long or holds a line break.");
  if (!isServerName(fields.tlsHost)) return std::unexpected("The resolver's TLS name is not a host name.");
  if (fields.addresses.empty() || fields.addresses.size() > maximumAddresses) {
    return std::unexpected("The resolver needs one to eight addresses.");
  }
  std::string servers;
  for (const std::string& address : fields.addresses) {
    const std::optional<std::string> canonical = canonicalAddress(address);
    if (!canonical) return std::unexpected("One of the resolver's addresses is not an IP address.");
    if (!servers.empty()) servers += ' ';
    servers += *canonical + "#" + fields.tlsHost;
  }
  return "# Corvane Encrypted DNS, " + fields.name + ", DoT (TLS): quillot.corvane.dns." + fields.id +
         ".tls\n# Routes this computer's DNS over an encrypted connection to " + fields.name +
         ". Remove this file any time to stop.\n[Resolve]\nDNS=" + servers +
         "\nDNSOverTLS=yes\n"
         // Without a routing domain, resolved also sends each lookup to the servers a network's
         // connection brings (NetworkManager's, DHCP's), in plain text; "~." routes every name here.
         "Domains=~.\n";
}

std::vector<std::string> installArguments(const Fields& fields) {
  std::vector<std::string> arguments{"install", fields.id, fields.name, fields.tlsHost};
  arguments.insert(arguments.end(), fields.addresses.begin(), fields.addresses.end());
  return arguments;
}

std::optional<Fields> fieldsFromInstallArguments(const std::vector<std::string>& arguments) {
  if (arguments.size() < 5 || arguments.front() != "install") return std::nullopt;
  return Fields{arguments[1], arguments[2], arguments[3], {arguments.begin() + 4, arguments.end()}};
}

}  // namespace corvane::resolveddropin
