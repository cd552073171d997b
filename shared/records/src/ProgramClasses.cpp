#include "corvane/shared/records/ProgramClasses.hpp"

#include <algorithm>
#include <array>
#include <filesystem>
#include <optional>

#include "corvane/shared/records/IPAddress.hpp"

namespace corvane {
namespace {

// Where the system keeps its daemons and helpers. /sbin and /lib/systemd are the same folders
// on a merged-/usr system and the real ones on an older layout.
constexpr std::array<std::string_view, 5> systemProgramFolders = {
    "/usr/libexec/", "/usr/sbin/", "/sbin/", "/usr/lib/systemd/", "/lib/systemd/",
};

constexpr std::array<std::string_view, 3> productHelperDaemons = {
    "quillot.corvane.dnshelper",
    "quillot.corvane.throttle",
    "quillot.corvane.guard",
};

}  // namespace

bool isKillSwitchExempt(std::uint16_t remotePort, std::string_view remoteAddress,
                        const std::set<std::string>& vpnServerEndpoints, const std::set<std::string>& resolverAddresses,
                        bool programIsDNSResponder, bool programIsVPNClient) {
  if (programIsVPNClient) return true;
  const std::optional<IPAddress> address = IPAddress::parse(remoteAddress);
  // The address as parsed: a mapped ::ffff:127.x address is not taken for loopback here.
  if (address && address->isLoopback()) return true;

  std::optional<std::string> canonical;
  if (address) canonical = address->unmapped().description();

  if (remotePort == 53) {
    if (programIsDNSResponder) return true;
    if (canonical && resolverAddresses.contains(*canonical)) return true;
  }
  if (vpnServerEndpoints.contains(std::string(remoteAddress))) return true;
  if (!canonical) return false;
  for (const std::string& endpoint : vpnServerEndpoints) {
    const std::optional<IPAddress> server = IPAddress::parse(endpoint);
    if (server && server->unmapped().description() == *canonical) return true;
  }
  return false;
}

bool isOwnProduct(const AppIdentity& app) {
  if (!app.teamIdentifier || *app.teamIdentifier != productTeamIdentifier) return false;
  if (!app.signingIdentifier) return false;
  const std::string_view signing = *app.signingIdentifier;
  return signing == productSigningIdentifier ||
         (signing.size() > productSigningIdentifier.size() && signing.starts_with(productSigningIdentifier) &&
          signing[productSigningIdentifier.size()] == '.');
}

bool isProductHelperDaemon(const AppIdentity& app) {
  if (!app.teamIdentifier || *app.teamIdentifier != productTeamIdentifier || !app.signingIdentifier) return false;
  const std::string_view signing = *app.signingIdentifier;
  return std::find(productHelperDaemons.begin(), productHelperDaemons.end(), signing) != productHelperDaemons.end();
}

std::optional<std::string_view> productHelperUnit(const AppIdentity& app) {
  if (!isProductHelperDaemon(app)) return std::nullopt;
  if (*app.signingIdentifier == "quillot.corvane.dnshelper") return "quillot.corvane.dnshelper.service";
  if (*app.signingIdentifier == "quillot.corvane.throttle") return "quillot.corvane.throttle.service";
  return std::nullopt;
}

bool isUnitCgroup(std::string_view cgroup, std::string_view unit) {
  // Only root makes folders at the hierarchy's root and in system.slice; a user's delegated
  // cgroup (under user.slice) may hold a folder of any name, so a deeper path never counts.
  if (unit.empty() || unit.find('/') != std::string_view::npos) return false;
  if (!cgroup.starts_with('/')) return false;
  cgroup.remove_prefix(1);
  if (cgroup.starts_with("system.slice/")) cgroup.remove_prefix(std::string_view("system.slice/").size());
  return cgroup == unit;
}

bool isPlatformSystemProgram(const AppIdentity& app, bool systemFlagFromManifest) {
  // The system's own code is flagged in the manifest and carries no team; a team means a
  // vendor's program, whatever the flag says.
  if (app.teamIdentifier || !app.signingIdentifier || !systemFlagFromManifest) return false;
  // Lexical only: ".." is folded without looking at the disk, so "/usr/sbin/../bin/x" is /usr/bin/x.
  const std::string path = std::filesystem::path(app.path).lexically_normal().string();
  if (path.find("/bin/") != std::string::npos) return false;
  for (const std::string_view folder : systemProgramFolders) {
    if (path.starts_with(folder)) return true;
  }
  return false;
}

}  // namespace corvane
