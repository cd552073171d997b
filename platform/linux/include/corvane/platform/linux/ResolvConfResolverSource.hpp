#pragma once
// The system's resolvers on Linux: the `nameserver` lines of /etc/resolv.conf; when that file
// points programs at systemd-resolved's stub (127.0.0.53), the upstream servers the stub forwards
// to are read too, from /run/systemd/resolve/resolv.conf. Both paths are settings so tests use
// their own.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "corvane/platform/SystemResolverSource.hpp"

namespace corvane {

// The address stub systemd-resolved listens on.
inline constexpr std::string_view systemdResolvedStubAddress = "127.0.0.53";

// The address of every `nameserver` line, read as the C library reads the file: the keyword at
// the very start of a line followed by a space or tab; the address is the next word, ended by a
// space or tab; lines starting with "#" or ";" are comments.
std::vector<std::string> resolvConfNameservers(std::string_view text);

// Reads resolv.conf files (the Linux implementation).
class ResolvConfResolverSource final : public SystemResolverSource {
 public:
  struct Files {
    // CORVANE_RESOLV_CONF, default /etc/resolv.conf.
    std::filesystem::path resolvConf;
    // CORVANE_SYSTEMD_RESOLV_CONF, default /run/systemd/resolve/resolv.conf: systemd-resolved's
    // list of upstream servers, read only while resolvConf names the stub.
    std::filesystem::path upstreamResolvConf;
  };

  // The files named by the environment now; a setting that is empty or not an absolute path is
  // ignored.
  static Files filesFromEnvironment();

  ResolvConfResolverSource();
  explicit ResolvConfResolverSource(Files files);

  std::vector<std::string> resolverAddressTexts() const override;

  const Files& files() const { return files_; }

 private:
  Files files_;
};

// The executable of the system's DNS responder, the program whose lookups serve every program:
// CORVANE_DNS_RESPONDER, default /usr/lib/systemd/systemd-resolved (the path /proc/PID/exe
// gives for it on a merged-/usr system). A setting that is empty or not absolute is ignored.
std::filesystem::path systemDNSResponderPath();

}  // namespace corvane
