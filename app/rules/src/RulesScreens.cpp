#include "corvane/app/rules/RulesScreens.hpp"

#include <string>
#include <vector>

#include "corvane/app/filtercontrol/DemoCatalogue.hpp"

namespace corvane {
namespace {

// The rules the Rules screens show: the demo user's, and as many again of the kind a user who has
// answered prompts for a few weeks holds, with soon, later and past expiries and disabled ones.
std::vector<Rule> screenshotRules(Date now) {
  std::vector<Rule> rules = demoSeedRules(now);
  struct Row {
    AppMatcher app;
    std::optional<HostMatcher> host;
    std::optional<std::uint16_t> port;
    std::optional<TransportProtocol> transport;
    Verdict action;
    double age;
    std::optional<double> expiresIn;
    bool enabled;
  };
  const std::vector<Row> rows = {
      {AppMatcher::signedBy("com.spotify.client", "2FNC3A47ZF"), {}, {}, {}, Verdict::allow, 40 * 86400, {}, true},
      {AppMatcher::signedBy("com.spotify.client", "2FNC3A47ZF"), HostMatcher::suffix("doubleclick.net"), {}, {},
       Verdict::deny, 39 * 86400, {}, true},
      {AppMatcher::signedBy("us.zoom.xos", "BJ4HAAB9B3"), {}, {}, TransportProtocol::udp, Verdict::allow, 35 * 86400, {}, true},
      {AppMatcher::signedBy("us.zoom.xos", "BJ4HAAB9B3"), HostMatcher::suffix("zoom.us"), 443, TransportProtocol::tcp,
       Verdict::allow, 35 * 86400, {}, true},
      {AppMatcher::signedBy("com.tinyspeck.slackmacgap", "BQR82RBBHL"), HostMatcher::suffix("slack.com"), 443, {},
       Verdict::allow, 30 * 86400, {}, true},
      {AppMatcher::signedBy("com.tinyspeck.slackmacgap", "BQR82RBBHL"), HostMatcher::exact("slack-imgs.com"), {}, {},
       Verdict::ask, 29 * 86400, {}, true},
      {AppMatcher::signedBy("org.mozilla.firefox", "43AQ936H96"), HostMatcher::exact("incoming.telemetry.mozilla.org"),
       {}, {}, Verdict::deny, 26 * 86400, {}, true},
      {AppMatcher::signedBy("org.mozilla.firefox", "43AQ936H96"), {}, {}, {}, Verdict::allow, 26 * 86400, {}, true},
      {AppMatcher::signedBy("com.docker.docker", "9BNSXJN65R"), HostMatcher::cidr("192.168.65.0", 24), {}, {},
       Verdict::allow, 21 * 86400, {}, true},
      {AppMatcher::signedBy("com.docker.docker", "9BNSXJN65R"), HostMatcher::suffix("docker.io"), 443, TransportProtocol::tcp,
       Verdict::allow, 21 * 86400, {}, true},
      {AppMatcher::signedPrefix("com.adobe."), HostMatcher::suffix("adobe.io"), {}, {}, Verdict::deny, 18 * 86400, {}, true},
      {AppMatcher::signedPrefix("com.adobe."), HostMatcher::exact("ims-na1.adobelogin.com"), 443, {}, Verdict::allow,
       18 * 86400, {}, true},
      {AppMatcher::path("/opt/homebrew/bin/wget"), {}, {}, {}, Verdict::allow, 15 * 86400, 5 * 86400, true},
      {AppMatcher::path("/opt/homebrew/bin/node"), HostMatcher::exact("registry.npmjs.org"), 443, TransportProtocol::tcp,
       Verdict::allow, 12 * 86400, {}, true},
      {AppMatcher::path("/usr/local/bin/ollama"), HostMatcher::address("127.0.0.1"), 11434, TransportProtocol::tcp,
       Verdict::allow, 11 * 86400, {}, true},
      {AppMatcher::signedBy("com.microsoft.teams2", "UBF8T346G9"), {}, {}, {}, Verdict::deny, 10 * 86400, {}, false},
      {AppMatcher::signedBy("com.valvesoftware.steam", "MXGJJ98X76"), {}, {}, {}, Verdict::allow, 9 * 86400, 3 * 3600, true},
      {AppMatcher::signedBy("com.valvesoftware.steam", "MXGJJ98X76"), HostMatcher::suffix("steamcontent.com"), {},
       TransportProtocol::tcp, Verdict::allow, 9 * 86400, {}, true},
      {AppMatcher::signedBy("com.dropbox.client", "G7HH3F8CAK"), HostMatcher::suffix("dropbox.com"), {}, {},
       Verdict::allow, 8 * 86400, -3600, true},
      {AppMatcher::signedBy("com.apple.Safari"), HostMatcher::suffix("ads.example-tracker.com"), {}, {}, Verdict::deny,
       6 * 86400, {}, true},
      {AppMatcher::signedBy("com.apple.Safari"), HostMatcher::address("203.0.113.50"), 8443, {}, Verdict::ask, 5 * 86400,
       14 * 86400, true},
      {AppMatcher::any(), HostMatcher::suffix("telemetry.example.net"), {}, {}, Verdict::deny, 4 * 86400, {}, true},
      {AppMatcher::any(), {}, 25, TransportProtocol::tcp, Verdict::deny, 3 * 86400, {}, true},
      {AppMatcher::signedBy("com.openai.chat", "2DC432GLL2"), HostMatcher::suffix("openai.com"), 443, {}, Verdict::allow,
       2 * 86400, {}, true},
      {AppMatcher::signedBy("com.signal.desktop", "U68MSDN6DR"), {}, {}, {}, Verdict::allow, 86400, {}, true},
      {AppMatcher::signedBy("com.obsproject.obs-studio", "2MMRE5MTB8"), {}, {}, {}, Verdict::deny, 3600, {}, true},
  };
  for (const Row& row : rows) {
    Rule rule;
    rule.id = Uuid::random();
    rule.app = row.app;
    rule.host = row.host;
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

}  // namespace

void registerRulesScreens(ScreenRegistry& registry, const RulesScreenStage& stage, bool dark) {
  const QString tone = dark ? QStringLiteral("dark") : QStringLiteral("light");
  struct RulesScreen {
    const char* name;
    bool geek;
    std::function<void(RulesViewModel&)> stage;
    bool travel = false;
  };
  const std::vector<RulesScreen> rulesScreens = {
      {"rules-simple", false, {}},
      {"rules-geek", true, {}},
      {"rules-editor", true,
       [](RulesViewModel& rules) {
         const auto& rows = rules.geekRules()->rows()->rows();
         if (!rows.empty()) rules.geekRules()->openEditor(rows[3 % rows.size()].value(QStringLiteral("key")).toString());
       }},
      {"rules-new", true, [](RulesViewModel& rules) { rules.geekRules()->startNewRule(); }},
      {"rules-precedence", true, [](RulesViewModel& rules) { rules.geekRules()->showPrecedence(); }},
      {"rules-simple-travel", false, {}, true},
  };
  for (const RulesScreen& screen : rulesScreens) {
    registry.add({QString::fromLatin1(screen.name) + QStringLiteral("-") + tone,
                  AppearanceValues{.dark = dark, .reduceMotion = true},
                  [stage, screen](ScreenStage&) -> QQuickWindow* {
                    stage.rules->setRules(screenshotRules(stage.clock->now()));
                    FilterSettings settings = stage.rules->settings();
                    settings.travelMode = screen.travel;
                    stage.rules->updateSettings(settings);
                    RulesViewModel* rules = stage.showSection(screen.geek);
                    if (!rules) return nullptr;
                    if (rules->geekRules()) rules->geekRules()->flush();
                    if (rules->simpleRules()) rules->simpleRules()->flush();
                    if (screen.stage) screen.stage(*rules);
                    return stage.showWindow();
                  },
                  [stage] {
                    FilterSettings settings = stage.rules->settings();
                    settings.travelMode = false;
                    stage.rules->updateSettings(settings);
                    stage.hideWindow();
                  }});
  }
}

}  // namespace corvane
