#include "corvane/app/rules/RulesScreens.hpp"

#include <QPointer>
#include <memory>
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
      {AppMatcher::signedBy("deb.vlc-bin.vlc"), {}, {}, {}, Verdict::allow, 40 * 86400, {}, true},
      {AppMatcher::signedBy("deb.vlc-bin.vlc"),
       HostMatcher::suffix("doubleclick.net"),
       {},
       {},
       Verdict::deny,
       39 * 86400,
       {},
       true},
      {AppMatcher::signedBy("deb.zoom.zoom"), {}, {}, TransportProtocol::udp, Verdict::allow, 35 * 86400, {}, true},
      {AppMatcher::signedBy("deb.zoom.zoom"),
       HostMatcher::suffix("zoom.us"),
       443,
       TransportProtocol::tcp,
       Verdict::allow,
       35 * 86400,
       {},
       true},
      {AppMatcher::signedBy("deb.slack-desktop.slack"),
       HostMatcher::suffix("slack.com"),
       443,
       {},
       Verdict::allow,
       30 * 86400,
       {},
       true},
      {AppMatcher::signedBy("deb.slack-desktop.slack"),
       HostMatcher::exact("slack-imgs.com"),
       {},
       {},
       Verdict::ask,
       29 * 86400,
       {},
       true},
      {AppMatcher::signedBy("deb.firefox-esr.firefox-esr"),
       HostMatcher::exact("incoming.telemetry.mozilla.org"),
       {},
       {},
       Verdict::deny,
       26 * 86400,
       {},
       true},
      {AppMatcher::signedBy("deb.firefox-esr.firefox-esr"), {}, {}, {}, Verdict::allow, 26 * 86400, {}, true},
      {AppMatcher::signedBy("deb.docker-ce.dockerd"),
       HostMatcher::cidr("172.17.0.0", 16),
       {},
       {},
       Verdict::allow,
       21 * 86400,
       {},
       true},
      {AppMatcher::signedBy("deb.docker-ce.dockerd"),
       HostMatcher::suffix("docker.io"),
       443,
       TransportProtocol::tcp,
       Verdict::allow,
       21 * 86400,
       {},
       true},
      {AppMatcher::signedPrefix("deb.libreoffice-"),
       HostMatcher::suffix("documentfoundation.org"),
       {},
       {},
       Verdict::deny,
       18 * 86400,
       {},
       true},
      {AppMatcher::signedPrefix("deb.libreoffice-"),
       HostMatcher::exact("update.libreoffice.org"),
       443,
       {},
       Verdict::allow,
       18 * 86400,
       {},
       true},
      {AppMatcher::path("/usr/local/bin/wget"), {}, {}, {}, Verdict::allow, 15 * 86400, 5 * 86400, true},
      {AppMatcher::path("/home/alex/.local/bin/node"),
       HostMatcher::exact("registry.npmjs.org"),
       443,
       TransportProtocol::tcp,
       Verdict::allow,
       12 * 86400,
       {},
       true},
      {AppMatcher::path("/usr/local/bin/ollama"),
       HostMatcher::address("127.0.0.1"),
       11434,
       TransportProtocol::tcp,
       Verdict::allow,
       11 * 86400,
       {},
       true},
      {AppMatcher::signedBy("deb.teams-for-linux.teams-for-linux"), {}, {}, {}, Verdict::deny, 10 * 86400, {}, false},
      {AppMatcher::signedBy("deb.steam-installer.steam"), {}, {}, {}, Verdict::allow, 9 * 86400, 3 * 3600, true},
      {AppMatcher::signedBy("deb.steam-installer.steam"),
       HostMatcher::suffix("steamcontent.com"),
       {},
       TransportProtocol::tcp,
       Verdict::allow,
       9 * 86400,
       {},
       true},
      {AppMatcher::signedBy("deb.dropbox.dropbox"),
       HostMatcher::suffix("dropbox.com"),
       {},
       {},
       Verdict::allow,
       8 * 86400,
       -3600,
       true},
      {AppMatcher::signedBy("deb.chromium.chromium"),
       HostMatcher::suffix("ads.example-tracker.com"),
       {},
       {},
       Verdict::deny,
       6 * 86400,
       {},
       true},
      {AppMatcher::signedBy("deb.chromium.chromium"),
       HostMatcher::address("203.0.113.50"),
       8443,
       {},
       Verdict::ask,
       5 * 86400,
       14 * 86400,
       true},
      {AppMatcher::any(), HostMatcher::suffix("telemetry.example.net"), {}, {}, Verdict::deny, 4 * 86400, {}, true},
      {AppMatcher::any(), {}, 25, TransportProtocol::tcp, Verdict::deny, 3 * 86400, {}, true},
      {AppMatcher::signedBy("deb.chromium.chromium"),
       HostMatcher::suffix("openai.com"),
       443,
       {},
       Verdict::allow,
       2 * 86400,
       {},
       true},
      {AppMatcher::signedBy("deb.signal-desktop.signal-desktop"), {}, {}, {}, Verdict::allow, 86400, {}, true},
      {AppMatcher::signedBy("deb.obs-studio.obs"), {}, {}, {}, Verdict::deny, 3600, {}, true},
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
         if (!rows.empty())
           rules.geekRules()->openEditor(rows[3 % rows.size()].value(QStringLiteral("key")).toString());
       }},
      {"rules-new", true, [](RulesViewModel& rules) { rules.geekRules()->startNewRule(); }},
      {"rules-precedence", true, [](RulesViewModel& rules) { rules.geekRules()->showPrecedence(); }},
      {"rules-simple-travel", false, {}, true},
      // The notice of an added preset, over the simple list.
      {"rules-simple-preset", false, [](RulesViewModel& rules) { rules.simpleRules()->actions()->choosePreset(0); }},
  };
  for (const RulesScreen& screen : rulesScreens) {
    const auto shown = std::make_shared<QPointer<RulesViewModel>>();
    registry.add({QString::fromLatin1(screen.name) + QStringLiteral("-") + tone,
                  AppearanceValues{.dark = dark, .reduceMotion = true},
                  [stage, screen, shown](ScreenStage&) -> QQuickWindow* {
                    stage.rules->setRules(screenshotRules(stage.clock->now()));
                    FilterSettings settings = stage.settings->settings();
                    settings.travelMode = screen.travel;
                    stage.settings->updateSettings(settings);
                    RulesViewModel* rules = stage.showSection(screen.geek);
                    if (!rules) return nullptr;
                    *shown = rules;
                    if (rules->geekRules()) rules->geekRules()->flush();
                    if (rules->simpleRules()) rules->simpleRules()->flush();
                    if (screen.stage) screen.stage(*rules);
                    return stage.showWindow();
                  },
                  [stage, shown] {
                    // A notice a screen's action raised leaves with that screen.
                    if (RulesViewModel* rules = *shown) {
                      for (RulesActionsModel* actions :
                           {rules->simpleRules() ? rules->simpleRules()->actions() : nullptr,
                            rules->geekRules() ? rules->geekRules()->actions() : nullptr}) {
                        while (actions && actions->showsNotice()) actions->dismissNotice();
                      }
                    }
                    *shown = nullptr;
                    FilterSettings settings = stage.settings->settings();
                    settings.travelMode = false;
                    stage.settings->updateSettings(settings);
                    stage.hideWindow();
                  }});
  }
}

}  // namespace corvane
