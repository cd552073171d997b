#include "corvane/app/apps/AppDossierDemo.hpp"

#include <array>
#include <string_view>

namespace corvane {
namespace {

constexpr double installedDay = 1795000000;

struct DemoProgram {
  std::string_view path;
  std::string_view package;
  std::string_view version;  // the upstream version
  std::string_view build;    // the Debian revision, or the vendor's build
  std::string_view developer;
  std::string_view summary;
  std::string_view category;
  AppDossier::Origin origin;
  std::string_view source;  // apt's origin, or what else vouches
  std::size_t size;
};

using enum AppDossier::Origin;

constexpr std::array programs{
    DemoProgram{"/usr/lib/firefox/firefox", "firefox-esr", "128.5.1esr", "1~deb12u1",
                "Maintainers of Mozilla-related packages", "Browse the World Wide Web", "Network", distribution,
                "Debian, bookworm-security/main, deb.debian.org", 712048},
    DemoProgram{"/opt/google/chrome/chrome", "google-chrome-stable", "131.0.6778.204", "1", "Chrome Linux Team",
                "Access the Internet", "Network", signedRepository, "Google LLC, stable/main, dl.google.com",
                250331136},
    DemoProgram{"/usr/lib/thunderbird/thunderbird", "thunderbird", "128.5.0esr", "1~deb12u1", "Carsten Schoenert",
                "Send and receive mail with Thunderbird", "Network", distribution,
                "Debian, bookworm-security/main, deb.debian.org", 698368},
    DemoProgram{"/usr/share/discord/Discord", "discord", "0.0.78", "", "Discord Inc.", "All-in-one voice and text chat",
                "Network", unlistedPackage, "", 182452224},
    DemoProgram{"/usr/bin/gnome-software", "gnome-software", "43.5", "1~deb12u1", "Debian GNOME Maintainers",
                "Add, remove or update software on this computer", "System", distribution,
                "Debian, bookworm/main, deb.debian.org", 43072},
    DemoProgram{"/usr/share/spotify/spotify", "spotify-client", "1.2.52.442", "g82d5d5b2", "Spotify AB",
                "Music for everyone", "Audio & Video", signedRepository,
                "Spotify, stable/non-free, repository.spotify.com", 31457280},
    DemoProgram{"/usr/lib/slack/slack", "slack-desktop", "4.41.105", "", "Slack Technologies", "Slack Desktop",
                "Network", signedRepository, "packagecloud, jessie/main, packagecloud.io/slacktechnologies", 176160768},
    DemoProgram{"/usr/lib/git-core/git-remote-https", "git", "2.39.5", "0+deb12u1", "Jonathan Nieder",
                "fast, scalable, distributed revision control system", "Development", distribution,
                "Debian, bookworm/main, deb.debian.org", 1755512},
    DemoProgram{"/usr/bin/apt", "apt", "2.6.1", "", "APT Development Team", "commandline package manager", "System",
                distribution, "Debian, bookworm/main, deb.debian.org", 18824},
    DemoProgram{"/usr/bin/flatpak", "flatpak", "1.14.10", "1~deb12u1", "Debian Flatpak Maintainers",
                "Application deployment framework for desktop apps", "System", distribution,
                "Debian, bookworm-security/main, deb.debian.org", 1587608},
    DemoProgram{"/usr/bin/curl", "curl", "7.88.1", "10+deb12u8", "Debian Curl Maintainers",
                "command line tool for transferring data with URL syntax", "Network", distribution,
                "Debian, bookworm-security/main, deb.debian.org", 268440},
    DemoProgram{"/usr/share/code/code", "code", "1.96.2", "1734607745", "Microsoft Corporation",
                "Code Editing. Redefined.", "Development", signedRepository,
                "code stable, stable/main, packages.microsoft.com", 168820736},
    DemoProgram{"/usr/bin/ssh", "openssh-client", "9.2p1", "2+deb12u3", "Debian OpenSSH Maintainers",
                "secure shell (SSH) client, for secure access to remote machines", "Network", distribution,
                "Debian, bookworm-security/main, deb.debian.org", 1166512},
    DemoProgram{"/opt/Signal/signal-desktop", "signal-desktop", "7.36.1", "", "Signal Messenger, LLC",
                "Private messaging from your desktop", "Network", signedRepository,
                "Signal, xenial/main, updates.signal.org", 189792256},
    DemoProgram{"/usr/lib/systemd/systemd-timesyncd", "systemd-timesyncd", "252.31", "1~deb12u1",
                "Debian systemd Maintainers", "minimalistic service to synchronize local time with NTP servers",
                "System", distribution, "Debian, bookworm/main, deb.debian.org", 55704},
    DemoProgram{"/usr/sbin/NetworkManager", "network-manager", "1.42.4", "1+deb12u1", "Utopia Maintenance Team",
                "network management framework (daemon and userspace tools)", "System", distribution,
                "Debian, bookworm/main, deb.debian.org", 3447136},
};

// Stands in for the executable's digest: stable per program, 64 hexadecimal digits.
std::string demoDigest(std::string_view path) {
  std::uint64_t state = 1469598103934665603ull;
  std::string digest;
  static constexpr char hex[] = "0123456789abcdef";
  while (digest.size() < 64) {
    for (const char c : path) state = (state ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    for (int shift = 0; shift < 64 && digest.size() < 64; shift += 4) digest += hex[(state >> shift) & 0xf];
  }
  return digest;
}

}  // namespace

std::optional<AppDossier> demoDossier(const std::string& path) {
  AppDossier d;
  d.executablePath = path;
  d.sha256 = demoDigest(path);
  d.elf = true;
  d.architectures = {"x86_64"};
  d.modified = installedDay - 86400 * 6;
  if (path == "/home/alex/Downloads/updater-helper") {
    // The demo's program nothing vouches for: a download the user can change.
    d.downloadedFrom = {"https://updates.example.net/helper/updater-helper-linux-x64"};
    d.origin = userChangeable;
    d.executableSize = 4718592;
    d.modified = installedDay + 86400 * 20;
    return d;
  }
  for (const DemoProgram& program : programs) {
    if (program.path != path) continue;
    const std::string package(program.package);
    d.version = std::string(program.version);
    if (!program.build.empty()) d.build = std::string(program.build);
    d.developer = std::string(program.developer);
    d.summary = std::string(program.summary);
    d.category = std::string(program.category);
    d.origin = program.origin;
    d.signingID = "deb." + package + "." + path.substr(path.rfind('/') + 1);
    d.package = package + " " + std::string(program.version) +
                (program.build.empty() ? "" : "-" + std::string(program.build)) + " (amd64)";
    if (!program.source.empty()) d.source = std::string(program.source);
    if (program.origin == signedRepository)
      d.originDetail = std::string(program.source.substr(0, program.source.find(',')));
    d.installedAt = installedDay;
    d.pie = d.stackProtector = true;
    d.fullRelro = program.origin == distribution;
    d.executableSize = program.size;
    return d;
  }
  return std::nullopt;
}

}  // namespace corvane
