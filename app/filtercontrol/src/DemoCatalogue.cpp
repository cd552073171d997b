#include "corvane/app/filtercontrol/DemoCatalogue.hpp"

#include <algorithm>
#include <numeric>

#include "corvane/shared/records/HostMatcher.hpp"
#include "corvane/platform/Uuid.hpp"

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
const DemoHost gitHubCentral = tcp("central.github.com", "140.82.113.21");
const DemoHost discordGateway = tcp("gateway.discord.gg", "162.159.135.234");
const DemoHost discordCdn = tcp("cdn.discordapp.com", "162.159.130.233");
const DemoHost outlookMail = tcp("outlook.office365.com", "52.97.146.162");
const DemoHost microsoftSignIn = tcp("login.microsoftonline.com", "20.190.160.20");
const DemoHost outlookTelemetry = tcp("mobile.pipe.aria.microsoft.com", "52.168.117.170");
const DemoHost claudeWeb = tcp("claude.ai", "160.79.104.10");
const DemoHost anthropicApi = tcp("api.anthropic.com", "160.79.104.20");
const DemoHost cloudGateway = tcp("gateway.icloud.com", "17.248.185.134");
const DemoHost requestTester = tcp("httpbin.org", "54.204.39.132");
const DemoHost vsCodeMarketplace = tcp("marketplace.visualstudio.com", "13.107.42.18");
const DemoHost signalChat = tcp("chat.signal.org", "76.223.92.165");
const DemoHost timeServer = udp("time.apple.com", "17.253.14.251", 123);
}  // namespace host

AppIdentity identity(std::optional<std::string> signingIdentifier, std::optional<std::string> team, std::string path,
                     std::string cdhash) {
  return AppIdentity{std::move(signingIdentifier), std::move(team), std::move(path), std::move(cdhash)};
}

constexpr const char* updaterPath = "/Users/alex/Downloads/updater-helper";

std::vector<DemoProgram> makePrograms() {
  std::vector<DemoProgram> programs;
  programs.push_back({identity("com.apple.Safari", std::nullopt, "/Applications/Safari.app/Contents/MacOS/Safari", "9f2a"),
                      612, 18,
                      {tcp("www.apple.com", "17.253.144.10"), tcp("en.wikipedia.org", "208.80.154.224"),
                       tcp("www.theverge.com", "151.101.1.52"), tcp("www.bbc.co.uk", "151.101.0.81"), host::adServer}});
  programs.push_back({identity("com.google.Chrome", "EQHXZ8M8AV",
                               "/Applications/Google Chrome.app/Contents/MacOS/Google Chrome", "1b77"),
                      884, 22,
                      {tcp("clients2.google.com", "142.250.185.110"), host::adServer,
                       tcp("www.youtube.com", "142.250.185.206"), tcp("accounts.google.com", "142.250.185.237"),
                       tcp("dns.google", "8.8.8.8", 853), host::gitHubMain}});
  programs.push_back({identity("com.apple.mail", std::nullopt, "/System/Applications/Mail.app/Contents/MacOS/Mail", "44aa"),
                      701, 6,
                      {tcp("imap.gmail.com", "2a00:1450:400c:c0b::6c", 993), tcp("p33-imap.mail.me.com", "17.42.251.57", 993),
                       tcp("smtp.gmail.com", "142.250.102.108", 587)}});
  programs.push_back({identity("com.hnc.Discord", "53Q6R32WPB", "/Applications/Discord.app/Contents/MacOS/Discord", "c0de"),
                      1203, 9,
                      {host::discordGateway, tcp("discord.com", "162.159.137.232"), host::discordCdn,
                       tcp("media.discordapp.net", "162.159.133.232"), udpAddress("66.22.196.13", 50001)}});
  programs.push_back({identity("com.apple.dt.Xcode", std::nullopt, "/Applications/Xcode.app/Contents/MacOS/Xcode", "ab12"),
                      2210, 7,
                      {tcp("developer.apple.com", "17.253.144.11"), tcp("devimages-cdn.apple.com", "23.40.44.21"),
                       host::gitHubApi}});
  programs.push_back({identity("com.apple.Music", std::nullopt, "/System/Applications/Music.app/Contents/MacOS/Music", "5e5e"),
                      655, 5,
                      {tcp("buy.itunes.apple.com", "17.154.66.35"), tcp("play.itunes.apple.com", "17.154.66.18"),
                       tcp("amp-api.music.apple.com", "17.253.57.204")}});
  programs.push_back({identity("com.microsoft.Outlook", "UBF8T346G9",
                               "/Applications/Microsoft Outlook.app/Contents/MacOS/Microsoft Outlook", "7777"),
                      1877, 4,
                      {host::outlookMail, host::microsoftSignIn, host::outlookTelemetry,
                       tcp("substrate.office.com", "52.96.88.146")}});
  programs.push_back({identity("com.github.GitHubClient", "VEKTX9H2N7",
                               "/Applications/GitHub Desktop.app/Contents/MacOS/GitHub Desktop", "0101"),
                      3302, 3, {host::gitHubApi, host::gitHubCentral, host::gitHubMain}});
  programs.push_back({identity("com.anthropic.claudefordesktop", "Q6L8N6N5N4",
                               "/Applications/Claude.app/Contents/MacOS/Claude", "c1a0"),
                      2890, 6, {host::claudeWeb, host::anthropicApi, tcp("statsig.anthropic.com", "34.36.57.103")}});
  programs.push_back({identity(std::nullopt, std::nullopt, updaterPath, "dead"), 4711, 2,
                      {tcpAddress("203.0.113.47", 8080), tcpAddress("198.51.100.23", 9001),
                       tcp("dl.update-helper-mirror.xyz", "203.0.113.88", 80)}});
  programs.push_back({identity("com.apple.nsurlsessiond", std::nullopt, "/usr/libexec/nsurlsessiond", "beef"), 388, 8,
                      {host::cloudGateway, udp("p33-caldav.icloud.com", "17.42.251.106", 443),
                       tcp("configuration.apple.com", "17.253.83.201"), tcp("mesu.apple.com", "17.253.83.202")}});
  programs.push_back({identity("com.apple.curl", std::nullopt, "/usr/bin/curl", "cafe"), 5020, 2,
                      {tcp("example.com", "93.184.215.14", 80), host::requestTester}});
  programs.push_back({identity("com.microsoft.VSCode", "UBF8T346G9",
                               "/Applications/Visual Studio Code.app/Contents/MacOS/Electron", "ed17"),
                      1490, 7,
                      {host::vsCodeMarketplace, tcp("update.code.visualstudio.com", "13.107.246.40"),
                       tcp("default.exp-tas.com", "13.107.5.93"), tcp("vscode-sync.trafficmanager.net", "52.156.163.39")}});
  programs.push_back({identity("com.apple.MobileSMS", std::nullopt,
                               "/System/Applications/Messages.app/Contents/MacOS/Messages", "5a5a"),
                      733, 3, {host::cloudGateway, tcp("cvws.icloud-content.com", "17.248.185.50")}});
  programs.push_back({identity("org.whispersystems.signal-desktop", "U68MSDN6DR",
                               "/Applications/Signal.app/Contents/MacOS/Signal", "516a"),
                      2641, 3,
                      {host::signalChat, tcp("cdn.signal.org", "13.249.78.55"), tcp("storage.signal.org", "142.250.184.243")}});
  programs.push_back({identity("com.apple.timed", std::nullopt, "/usr/libexec/timed", "7e3d"), 291, 1, {host::timeServer}});
  programs.push_back({identity("com.apple.apsd", std::nullopt,
                               "/System/Library/PrivateFrameworks/ApplePushService.framework/apsd", "a95d"),
                      301, 2, {tcp("courier.push.apple.com", "17.57.146.52", 5223)}});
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
        {programs[demoProgram::claude].app, host::anthropicApi},
        {programs[demoProgram::discord].app, host::discordCdn},
        {programs[demoProgram::vsCode].app, host::vsCodeMarketplace},
        {programs[demoProgram::signal].app, host::signalChat},
        {programs[demoProgram::outlook].app, host::microsoftSignIn},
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
  const Row rows[] = {
      {864000, AppMatcher::signedBy("com.apple.Safari"), none, none, none, allow, none, true},
      {840000, AppMatcher::signedBy("com.google.Chrome", "EQHXZ8M8AV"), none, none, none, allow, none, true},
      {540000, AppMatcher::signedBy("com.google.Chrome", "EQHXZ8M8AV"), "*.doubleclick.net", none, none, deny, none,
       true},
      {480000, AppMatcher::signedBy("com.apple.mail"), none, none, none, allow, none, true},
      {420000, AppMatcher::signedBy("com.hnc.Discord", "53Q6R32WPB"), "*.discord.gg", 443, TransportProtocol::tcp,
       allow, none, true},
      {360000, AppMatcher::signedBy("com.apple.dt.Xcode"), none, none, none, allow, none, true},
      {300000, AppMatcher::signedBy("com.apple.Music"), "*.apple.com", none, none, allow, none, true},
      {240000, AppMatcher::signedBy("com.microsoft.Outlook", "UBF8T346G9"), "*.office365.com", none, none, allow, none,
       true},
      {234000, AppMatcher::signedBy("com.microsoft.Outlook", "UBF8T346G9"), "mobile.pipe.aria.microsoft.com", none,
       none, deny, none, true},
      {180000, AppMatcher::signedBy("com.github.GitHubClient", "VEKTX9H2N7"), "*.github.com", none, none, allow, none,
       true},
      {150000, AppMatcher::signedBy("com.github.GitHubClient", "VEKTX9H2N7"), "central.github.com", none, none, deny,
       none, true},
      {72000, AppMatcher::path(updaterPath), none, none, none, deny, none, true},
      {36000, AppMatcher::signedBy("com.apple.nsurlsessiond"), "17.248.185.134", 443, none, allow, 3600, true},
      {18000, AppMatcher::signedBy("com.apple.curl"), none, none, none, ask, none, false},
      {6000, AppMatcher::signedBy("com.apple.mail"), "*.icloud.com", none, TransportProtocol::udp, allow, none, true},
      {5400, AppMatcher::signedBy("com.apple.MobileSMS"), none, none, none, allow, none, true},
      {4800, AppMatcher::signedBy("com.apple.apsd"), none, none, none, allow, none, true},
      {4200, AppMatcher::signedBy("com.apple.timed"), "time.apple.com", 123, TransportProtocol::udp, allow, none, true},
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
