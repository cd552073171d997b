#include "corvane/app/filtercontrol/DemoCatalogue.hpp"

#include <algorithm>
#include <numeric>

#include "corvane/platform/Uuid.hpp"
#include "corvane/shared/records/HostMatcher.hpp"

namespace corvane {

namespace {

DemoHost tcp(const char* name, const char* address, std::uint16_t port = 443) {
  return DemoHost{name, address, port, false};
}
DemoHost udp(const char* name, const char* address, std::uint16_t port) { return DemoHost{name, address, port, true}; }
DemoHost tcpAddress(const char* address, std::uint16_t port) { return DemoHost{std::nullopt, address, port, false}; }
DemoHost udpAddress(const char* address, std::uint16_t port) { return DemoHost{std::nullopt, address, port, true}; }

// Endpoints that appear in more than one place are one value, so every list holds the same entry.
namespace host {
const DemoHost adServer = tcp("securepubads.g.doubleclick.net", "142.250.185.226");
const DemoHost gitHubMain = tcp("github.com", "140.82.121.4");
const DemoHost gitHubApi = tcp("api.github.com", "140.82.121.6");
const DemoHost gitLab = tcp("gitlab.com", "172.65.251.78");
const DemoHost discordGateway = tcp("gateway.discord.gg", "162.159.135.234");
const DemoHost discordCdn = tcp("cdn.discordapp.com", "162.159.130.233");
const DemoHost slackApp = tcp("app.slack.com", "3.69.162.217");
const DemoHost slackEdge = tcp("a.slack-edge.com", "18.66.218.89");
const DemoHost slackTelemetry = tcp("slackb.com", "44.215.31.135");
const DemoHost debianMirror = tcp("deb.debian.org", "151.101.194.132");
const DemoHost debianSecurity = tcp("security.debian.org", "151.101.130.132");
const DemoHost flathubSite = tcp("flathub.org", "140.211.166.134");
const DemoHost flathubDownloads = tcp("dl.flathub.org", "151.101.194.133");
const DemoHost requestTester = tcp("httpbin.org", "54.204.39.132");
const DemoHost vsCodeMarketplace = tcp("marketplace.visualstudio.com", "13.107.42.18");
const DemoHost signalChat = tcp("chat.signal.org", "76.223.92.165");
const DemoHost timeServer = udp("2.debian.pool.ntp.org", "162.159.200.123", 123);
}  // namespace host

// Packaged programs carry the identity dpkg vouches for: "deb.<package>.<file name>", no team.
AppIdentity identity(std::optional<std::string> signingIdentifier, std::optional<std::string> team, std::string path,
                     std::string cdhash) {
  return AppIdentity{std::move(signingIdentifier), std::move(team), std::move(path), std::move(cdhash)};
}

constexpr const char* updaterPath = "/home/alex/Downloads/updater-helper";

std::vector<DemoProgram> makePrograms() {
  constexpr auto none = std::nullopt;
  std::vector<DemoProgram> programs;
  programs.push_back(
      {identity("deb.firefox.firefox", none, "/usr/lib/firefox/firefox", "9f2a"),
       612,
       18,
       {tcp("firefox.settings.services.mozilla.com", "34.149.100.209"), tcp("en.wikipedia.org", "208.80.154.224"),
        tcp("www.theverge.com", "151.101.1.52"), tcp("www.bbc.co.uk", "151.101.0.81"), host::adServer}});
  programs.push_back(
      {identity("deb.google-chrome-stable.chrome", none, "/opt/google/chrome/chrome", "1b77"),
       884,
       22,
       {tcp("clients2.google.com", "142.250.185.110"), host::adServer, tcp("www.youtube.com", "142.250.185.206"),
        tcp("accounts.google.com", "142.250.185.237"), tcp("dns.google", "8.8.8.8", 853), host::gitHubMain}});
  programs.push_back(
      {identity("deb.thunderbird.thunderbird", none, "/usr/lib/thunderbird/thunderbird", "44aa"),
       701,
       6,
       {tcp("imap.gmail.com", "2a00:1450:400c:c0b::6c", 993), tcp("imap.fastmail.com", "103.168.172.45", 993),
        tcp("smtp.gmail.com", "142.250.102.108", 587)}});
  programs.push_back({identity("deb.discord.Discord", none, "/usr/share/discord/Discord", "c0de"),
                      1203,
                      9,
                      {host::discordGateway, tcp("discord.com", "162.159.137.232"), host::discordCdn,
                       tcp("media.discordapp.net", "162.159.133.232"), udpAddress("66.22.196.13", 50001)}});
  programs.push_back({identity("deb.gnome-software.gnome-software", none, "/usr/bin/gnome-software", "ab12"),
                      2210,
                      7,
                      {host::flathubSite, tcp("odrs.gnome.org", "8.43.85.12"), tcp("cdn.fwupd.org", "151.101.2.49")}});
  programs.push_back({identity("deb.spotify-client.spotify", none, "/usr/share/spotify/spotify", "5e5e"),
                      655,
                      5,
                      {tcp("spclient.wg.spotify.com", "35.186.224.24"), tcp("apresolve.spotify.com", "104.199.65.124"),
                       tcp("dealer.spotify.com", "35.186.224.25")}});
  programs.push_back(
      {identity("deb.slack-desktop.slack", none, "/usr/lib/slack/slack", "7777"),
       1877,
       4,
       {host::slackApp, host::slackEdge, host::slackTelemetry, tcp("wss-primary.slack.com", "3.69.162.218")}});
  programs.push_back({identity("deb.git.git-remote-https", none, "/usr/lib/git-core/git-remote-https", "0101"),
                      3302,
                      3,
                      {host::gitHubApi, host::gitLab, host::gitHubMain}});
  programs.push_back({identity("deb.apt.apt", none, "/usr/bin/apt", "c1a0"),
                      2890,
                      6,
                      {host::debianMirror, host::debianSecurity, tcp("packages.microsoft.com", "13.107.246.41")}});
  programs.push_back({identity(none, none, updaterPath, "dead"),
                      4711,
                      2,
                      {tcpAddress("203.0.113.47", 8080), tcpAddress("198.51.100.23", 9001),
                       tcp("dl.update-helper-mirror.xyz", "203.0.113.88", 80)}});
  programs.push_back({identity("deb.flatpak.flatpak", none, "/usr/bin/flatpak", "beef"),
                      388,
                      8,
                      {host::flathubDownloads, udp("flathub.global.ssl.fastly.net", "151.101.194.133", 443),
                       host::flathubSite, tcp("objects.githubusercontent.com", "185.199.108.133")}});
  programs.push_back({identity("deb.curl.curl", none, "/usr/bin/curl", "cafe"),
                      5020,
                      2,
                      {tcp("example.com", "93.184.215.14", 80), host::requestTester}});
  programs.push_back(
      {identity("deb.code.code", none, "/usr/share/code/code", "ed17"),
       1490,
       7,
       {host::vsCodeMarketplace, tcp("update.code.visualstudio.com", "13.107.246.40"),
        tcp("default.exp-tas.com", "13.107.5.93"), tcp("vscode-sync.trafficmanager.net", "52.156.163.39")}});
  programs.push_back({identity("deb.openssh-client.ssh", none, "/usr/bin/ssh", "5a5a"),
                      733,
                      3,
                      // The last is the demo network's workstation, so the local-network diagram has traffic.
                      {tcp("github.com", "140.82.121.4", 22), tcp("gitlab.com", "172.65.251.78", 22),
                       tcpAddress("192.168.1.24", 22)}});
  programs.push_back(
      {identity("deb.signal-desktop.signal-desktop", none, "/opt/Signal/signal-desktop", "516a"),
       2641,
       3,
       {host::signalChat, tcp("cdn.signal.org", "13.249.78.55"), tcp("storage.signal.org", "142.250.184.243")}});
  programs.push_back(
      {identity("deb.systemd-timesyncd.systemd-timesyncd", none, "/usr/lib/systemd/systemd-timesyncd", "7e3d"),
       291,
       1,
       {host::timeServer}});
  programs.push_back({identity("deb.network-manager.NetworkManager", none, "/usr/sbin/NetworkManager", "a95d"),
                      301,
                      2,
                      {tcp("network-test.debian.org", "151.101.194.134", 80)}});
  return programs;
}

}  // namespace

std::span<const DemoProgram> demoPrograms() {
  static const std::vector<DemoProgram> programs = makePrograms();
  return programs;
}

int demoTotalWeight() {
  static const int total = std::accumulate(demoPrograms().begin(), demoPrograms().end(), 0,
                                           [](int sum, const DemoProgram& p) { return sum + p.weight; });
  return total;
}

bool isDemoBurstProgram(std::size_t program) { return std::ranges::find(demoBurstSet, program) != demoBurstSet.end(); }

std::span<const DemoPromptScenario> demoPromptScenarios() {
  static const std::vector<DemoPromptScenario> scenarios = [] {
    const auto programs = demoPrograms();
    return std::vector<DemoPromptScenario>{
        {programs[demoProgram::apt].app, host::debianMirror},
        {programs[demoProgram::discord].app, host::discordCdn},
        {programs[demoProgram::vsCode].app, host::vsCodeMarketplace},
        {programs[demoProgram::signal].app, host::signalChat},
        {programs[demoProgram::slack].app, host::slackEdge},
        {programs[demoProgram::curl].app, host::requestTester},
    };
  }();
  return scenarios;
}

std::vector<Rule> demoSeedRules(Date now) {
  struct Row {
    double age;
    AppMatcher app;
    std::optional<const char*> host;
    std::optional<std::uint16_t> port;
    std::optional<TransportProtocol> transport;
    Verdict action;
    std::optional<double> expiresIn;
    bool enabled;
  };
  using enum Verdict;
  constexpr auto none = std::nullopt;
  const auto packaged = [](const char* identifier) { return AppMatcher::signedBy(identifier); };
  const Row rows[] = {
      {864000, packaged("deb.firefox.firefox"), none, none, none, allow, none, true},
      {840000, packaged("deb.google-chrome-stable.chrome"), none, none, none, allow, none, true},
      {540000, packaged("deb.google-chrome-stable.chrome"), "*.doubleclick.net", none, none, deny, none, true},
      {480000, packaged("deb.thunderbird.thunderbird"), none, none, none, allow, none, true},
      {420000, packaged("deb.discord.Discord"), "*.discord.gg", 443, TransportProtocol::tcp, allow, none, true},
      {360000, packaged("deb.gnome-software.gnome-software"), none, none, none, allow, none, true},
      {300000, packaged("deb.spotify-client.spotify"), "*.spotify.com", none, none, allow, none, true},
      {240000, packaged("deb.slack-desktop.slack"), "*.slack.com", none, none, allow, none, true},
      {234000, packaged("deb.slack-desktop.slack"), "slackb.com", none, none, deny, none, true},
      {180000, packaged("deb.git.git-remote-https"), "*.github.com", none, none, allow, none, true},
      {150000, packaged("deb.git.git-remote-https"), "gitlab.com", none, none, deny, none, true},
      {72000, AppMatcher::path(updaterPath), none, none, none, deny, none, true},
      {36000, packaged("deb.flatpak.flatpak"), "151.101.194.133", 443, none, allow, 3600, true},
      {18000, packaged("deb.curl.curl"), none, none, none, ask, none, false},
      {6000, packaged("deb.thunderbird.thunderbird"), "*.fastmail.com", 993, TransportProtocol::tcp, allow, none, true},
      {5400, packaged("deb.openssh-client.ssh"), none, none, none, allow, none, true},
      {4800, packaged("deb.network-manager.NetworkManager"), none, none, none, allow, none, true},
      {4200, packaged("deb.systemd-timesyncd.systemd-timesyncd"), "2.debian.pool.ntp.org", 123, TransportProtocol::udp,
       allow, none, true},
  };
  std::vector<Rule> rules;
  rules.reserve(std::size(rows));
  for (const Row& row : rows) {
    Rule rule;
    rule.id = Uuid::random();
    rule.app = row.app;
    if (row.host) rule.host = HostMatcher::parsing(*row.host);
    rule.port = row.port;
    rule.transport = row.transport;
    rule.action = row.action;
    rule.createdAt = now - row.age;
    if (row.expiresIn) rule.expiresAt = now + *row.expiresIn;
    rule.enabled = row.enabled;
    rules.push_back(std::move(rule));
  }
  return rules;
}

}  // namespace corvane
