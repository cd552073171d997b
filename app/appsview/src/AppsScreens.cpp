#include "corvane/app/appsview/AppsScreens.hpp"

#include <QPointer>
#include <memory>

#include "corvane/app/connections/ConnectionsScreens.hpp"
#include "corvane/shared/rules/PromptRule.hpp"

namespace corvane {
namespace {

// The program with the most servers, so its detail shows its columns full.
const AppSummary* busiestProgram(const std::vector<AppSummary>& apps) {
  const AppSummary* busiest = nullptr;
  for (const AppSummary& app : apps) {
    if (!busiest || app.hosts.size() > busiest->hosts.size()) busiest = &app;
  }
  return busiest;
}

// The user's rules of that program: allowed as a whole, its busiest host blocked, another allowed
// on a port until soon, and one turned off.
std::vector<Rule> screenshotRules(const AppSummary& app, std::vector<Rule> rules, Date now) {
  const AppMatcher program = programMatcher(app.identity);
  const auto add = [&](std::optional<HostMatcher> host, std::optional<std::uint16_t> port, Verdict action,
                       std::optional<double> expiresIn, bool enabled) {
    Rule rule;
    rule.id = Uuid::random();
    rule.app = program;
    rule.host = std::move(host);
    rule.port = port;
    if (port) rule.transport = TransportProtocol::tcp;
    rule.action = action;
    rule.createdAt = now - 86400;
    if (expiresIn) rule.expiresAt = now + *expiresIn;
    rule.enabled = enabled;
    rules.push_back(std::move(rule));
  };
  add(std::nullopt, std::nullopt, Verdict::allow, std::nullopt, true);
  if (!app.hosts.empty())
    add(HostMatcher::parsing(app.hosts.back().host), std::nullopt, Verdict::deny, std::nullopt, true);
  if (app.hosts.size() > 1) add(HostMatcher::parsing(app.hosts[0].host), 443, Verdict::allow, 3 * 3600.0, true);
  add(HostMatcher::suffix("telemetry.example.net"), std::nullopt, Verdict::deny, std::nullopt, false);
  return rules;
}

}  // namespace

void registerAppsScreens(ScreenRegistry& registry, const AppsScreenStage& stage, bool dark) {
  const QString tone = dark ? QStringLiteral("dark") : QStringLiteral("light");
  struct AppsScreen {
    const char* name;
    bool geek;
    QSize size;
  };
  const std::vector<AppsScreen> screens = {
      {"apps-simple-wide", false, {1320, 860}},
      {"apps-geek-wide", true, {1320, 860}},
      {"apps-simple-narrow", false, {900, 760}},
      {"apps-geek-narrow", true, {900, 760}},
  };
  for (const AppsScreen& screen : screens) {
    const auto kept = std::make_shared<std::vector<Rule>>();
    const auto shownWindow = std::make_shared<QPointer<QQuickWindow>>();
    const auto oldSize = std::make_shared<QSize>();
    registry.add({QString::fromLatin1(screen.name) + QStringLiteral("-") + tone,
                  AppearanceValues{.dark = dark, .reduceMotion = true},
                  [stage, screen, kept, shownWindow, oldSize](ScreenStage&) -> QQuickWindow* {
                    fillConnectionLogForScreens(*stage.log);
                    *kept = stage.rules->rules();
                    const std::vector<AppSummary> apps = AppSummary::build(stage.log->events());
                    if (const AppSummary* busiest = busiestProgram(apps)) {
                      stage.rules->setRules(screenshotRules(*busiest, *kept, stage.clock->now()));
                    }
                    AppsViewModel* section = stage.showSection(screen.geek);
                    if (!section) return nullptr;
                    section->flush();
                    if (const AppSummary* busiest = busiestProgram(apps))
                      section->select(QString::fromStdString(busiest->id));
                    QQuickWindow* window = stage.showWindow();
                    if (window) {
                      *shownWindow = window;
                      *oldSize = window->size();
                      window->resize(screen.size);
                    }
                    return window;
                  },
                  [stage, kept, shownWindow, oldSize] {
                    if (QQuickWindow* window = *shownWindow) window->resize(*oldSize);
                    stage.rules->setRules(*kept);
                    stage.hideWindow();
                  }});
  }
}

}  // namespace corvane
