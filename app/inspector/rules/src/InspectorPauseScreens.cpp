#include "corvane/app/inspector/rules/InspectorPauseScreens.hpp"

#include <QCoreApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <memory>

#include "corvane/app/filtercontrol/DemoInspectorRuleState.hpp"
#include "corvane/app/filtercontrol/RulesClient.hpp"
#include "corvane/app/inspector/rules/InspectorPausedBannerModel.hpp"
#include "corvane/app/inspector/rules/InspectorRulesTabModel.hpp"
#include "corvane/app/kit/BrandColors.hpp"
#include "corvane/app/kit/ScreenTime.hpp"
#include "corvane/platform/linux/UserDefaults.hpp"

namespace corvane {

namespace {

// `rules` is the tab as a user opens it; `refused` the same list after the filter refused a switch.
enum class Stage { rules, refused, noRules, request, response, queue, banner };

struct Held {
  QTemporaryDir folder;
  std::shared_ptr<Clock> clock;
  std::shared_ptr<StillScheduler> scheduler = std::make_shared<StillScheduler>();
  std::unique_ptr<RulesClient> rules;
  std::unique_ptr<InspectorRulesStore> store;
  std::unique_ptr<InspectorRulesTabModel> tab;
  std::unique_ptr<InspectorPausedBannerModel> banner;
  std::shared_ptr<const DesktopEntryIndex> programEntries;
};

void fill(Held& held, Stage stage) {
  const Date now = Date::fromUnix(1'767'000'000);
  held.clock = std::make_shared<StillClock>(now);
  auto defaults =
      std::make_shared<UserDefaults>(held.folder.filePath(QStringLiteral("defaults.json")).toStdString(), held.clock);
  held.rules = std::make_unique<RulesClient>(held.scheduler, held.clock, defaults);
  InspectorSettings inspector;
  inspector.enabled = true;
  if (stage != Stage::noRules) inspector.rules = demoInspectorRules();
  held.rules->applyInspector(inspector);

  std::vector<InspectorPausedItem> items = demoPausedItems(now);
  if (stage == Stage::request || stage == Stage::rules || stage == Stage::refused) items.resize(1);
  if (stage == Stage::response) items = {items[1]};
  if (stage == Stage::noRules) items.clear();
  // The store publishes what one poll of the demo's state brings.
  auto link = std::make_shared<DemoInspectorRuleState>(nullptr, held.clock);
  InspectorRuleState state;
  link->fetchRuleState([&](std::optional<InspectorRuleState> got) {
    if (got) state = std::move(*got);
  });
  state.paused = items;
  struct OnePoll final : InspectorRuleStateLink {
    InspectorRuleState state;
    void fetchRuleState(StateDone done) override { done(state); }
    void resolvePause(const Uuid&, const InspectorPauseDecision&, ResolveDone done) override {
      done(InspectorPauseOutcome::accepted);
    }
  };
  auto poll = std::make_shared<OnePoll>();
  poll->state = std::move(state);
  held.store = std::make_unique<InspectorRulesStore>(held.scheduler);
  held.store->start(poll);
  held.store->stop();

  InspectorPauseParts parts;
  parts.store = held.store.get();
  parts.settings = &held.rules->filterSettings();
  parts.clock = held.clock;
  parts.mainThread = held.scheduler;
  parts.latestApp = [](const AppMatcher& matcher) -> std::optional<AppIdentity> {
    if (const auto* path = matcher.as<AppMatcher::Path>()) {
      if (path->path == "/usr/bin/gnome-software") return AppIdentity{std::nullopt, std::nullopt, path->path, {}};
    }
    return std::nullopt;
  };
  parts.programEntries = held.programEntries;
  held.tab = std::make_unique<InspectorRulesTabModel>(parts);
  held.banner = std::make_unique<InspectorPausedBannerModel>(parts);
  if (stage == Stage::refused) {
    // A list the filter refused, said under the header.
    held.tab->setEnabled(false, demoInspectorRules()[5].id);
    held.rules->reportSettingsNotApplied("The filter refused the change.");
  }
  if (stage == Stage::request && held.tab->queue().editor()) {
    InspectorPauseEditorModel* editor = held.tab->queue().editor();
    editor->setHeaderValue(1, QStringLiteral("gnome-software/45.3 (debug)"));
    editor->addHeader();
    editor->setHeaderName(4, QStringLiteral("X-Review-Test"));
    editor->setHeaderValue(4, QStringLiteral("1"));
    editor->setSaveAsRewrite(true);
  }
}

void addScreen(ScreenRegistry& registry, const std::shared_ptr<const DesktopEntryIndex>& entries, const QString& name,
               bool dark, Stage stage, int width, int height) {
  auto held = std::make_shared<std::unique_ptr<Held>>();
  registry.add({name, AppearanceValues{.dark = dark, .reduceMotion = true},
                [held, entries, dark, stage, width, height](ScreenStage& screen) -> QQuickWindow* {
                  *held = std::make_unique<Held>();
                  (*held)->programEntries = entries;
                  fill(**held, stage);
                  const bool banner = stage == Stage::banner;
                  const QString type =
                      banner ? QStringLiteral("InspectorPausedBanner") : QStringLiteral("InspectorRulesTab");
                  QObject* model =
                      banner ? static_cast<QObject*>((*held)->banner.get()) : static_cast<QObject*>((*held)->tab.get());
                  if (!screen.view.loadType(QStringLiteral("Corvane.Inspector.Rules"), type,
                                            {{QStringLiteral("model"), QVariant::fromValue(model)}})) {
                    return nullptr;
                  }
                  QQuickWindow* window = screen.view.window();
                  window->setColor(brandColor(BrandColor::background, dark));
                  if (QQuickItem* root = screen.view.rootItem()) {
                    root->setWidth(banner ? width - 32 : width);
                    root->setX(banner ? 16 : 0);
                    root->setY(banner ? 16 : 0);
                    if (!banner) root->setHeight(height);
                  }
                  window->resize(width, height);
                  screen.view.show();
                  for (int pass = 0; pass < 4; ++pass) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
                  return window;
                },
                [held] {
                  // Let go once the view is cleared: it reads the models until then.
                  if (!*held) return;
                  auto* keeper = new QObject;
                  std::shared_ptr<Held> kept(held->release());
                  QObject::connect(keeper, &QObject::destroyed, [kept]() mutable { kept.reset(); });
                  keeper->deleteLater();
                }});
}

}  // namespace

void registerInspectorPauseScreens(ScreenRegistry& registry, std::shared_ptr<const DesktopEntryIndex> programEntries) {
  for (const bool dark : {false, true}) {
    const QString tone = dark ? QStringLiteral("dark") : QStringLiteral("light");
    addScreen(registry, programEntries, QStringLiteral("inspector-rules-%1").arg(tone), dark, Stage::rules, 1320, 760);
    addScreen(registry, programEntries, QStringLiteral("inspector-rules-refused-%1").arg(tone), dark, Stage::refused,
              1320, 760);
    addScreen(registry, programEntries, QStringLiteral("inspector-rules-empty-%1").arg(tone), dark, Stage::noRules,
              1320, 560);
    addScreen(registry, programEntries, QStringLiteral("inspector-pause-request-%1").arg(tone), dark, Stage::request,
              1320, 760);
    addScreen(registry, programEntries, QStringLiteral("inspector-pause-response-%1").arg(tone), dark, Stage::response,
              1320, 700);
    addScreen(registry, programEntries, QStringLiteral("inspector-pause-queue-%1").arg(tone), dark, Stage::queue, 1320,
              760);
    addScreen(registry, programEntries, QStringLiteral("inspector-pause-banner-%1").arg(tone), dark, Stage::banner, 900,
              80);
  }
}

}  // namespace corvane
