#include "corvane/app/overview/OverviewScreens.hpp"

#include <QQuickItem>
#include <QQuickWindow>
#include <memory>

#include "corvane/app/filtercontrol/RulesClient.hpp"
#include "corvane/app/kit/GalleryModelLink.hpp"
#include "corvane/app/overview/OverviewViewModel.hpp"
#include "corvane/platform/linux/SystemClock.hpp"

namespace corvane {
namespace {

// The application's environment in a state of the screen's choosing; everything else is its own.
class StagedEnvironment : public OverviewEnvironment {
 public:
  StagedEnvironment(OverviewEnvironment* real, ProtectionStatus state, bool geek)
      : real_(real), state_(std::move(state)), geek_(geek) {
    if (state_.kind != ProtectionStatus::Case::locked) return;
    // The locked pictures show what Network Lock looks like: the application's rules, with the
    // lock on in a copy of its settings that goes nowhere (no link), and a banner that reads it.
    lockedRules_ = std::make_unique<RulesClient>(nullptr, std::make_shared<SystemClock>(), nullptr);
    lockedRules_->setRules(real_->rulesState().rules());
    FilterSettings locked = real_->filterSettings().settings();
    locked.networkLock = true;
    lockedRules_->updateSettings(locked);
    lockedBanner_ = std::make_unique<GalleryModelLink>();
    lockedBanner_->setNetworkLock(true);
  }

  ConnectionLog& connectionLog() override { return real_->connectionLog(); }
  PromptCenter& prompts() override { return real_->prompts(); }
  ThroughputMonitor& throughput() override { return real_->throughput(); }
  const Clock& clock() const override { return real_->clock(); }
  Scheduler& scheduler() override { return real_->scheduler(); }
  ProtectionStatus protection() const override { return state_; }
  bool protectionSwitchOn() const override {
    return state_.kind != ProtectionStatus::Case::off && !state_.setUpUnfinished();
  }
  bool protectionSwitchEnabled() const override { return true; }
  void setProtection(bool) override {}
  void activateFilter() override {}
  void showSetupGuide() override {}
  bool isGeekMode() const override { return geek_; }
  void showApp(const AppIdentity&) override {}
  void openMap() override {}
  void showAllApps() override {}
  std::optional<Verdict> appVerdict(const AppIdentity& app) const override { return real_->appVerdict(app); }
  void setAppVerdict(std::optional<Verdict>, const AppIdentity&) override {}
  std::string clockTime(Date date) const override { return real_->clockTime(date); }
  std::string clockTimeWithSeconds(Date date) const override { return real_->clockTimeWithSeconds(date); }
  RulesState& rulesState() override { return lockedRules_ ? lockedRules_->rulesState() : real_->rulesState(); }
  FilterSettingsState& filterSettings() override {
    return lockedRules_ ? lockedRules_->filterSettings() : real_->filterSettings();
  }
  OrganizationRulesState& organization() override {
    return lockedRules_ ? lockedRules_->organizationRulesState() : real_->organization();
  }
  TieredRuleEngine makeRuleEngine() const override { return real_->makeRuleEngine(); }
  void showDeniedConnections() override {}
  // The pictures keep no choice of theirs.
  UserDefaultsPtr defaults() const override { return nullptr; }
  RootModelLink* bannerLink() override {
    return lockedBanner_ ? static_cast<RootModelLink*>(lockedBanner_.get()) : real_->bannerLink();
  }
  DeviceCenter* devices() override { return real_->devices(); }
  DeviceViewsEnvironment* deviceViews() override { return real_->deviceViews(); }
  const DesktopEntryIndex* programEntries() const override { return real_->programEntries(); }

 private:
  OverviewEnvironment* real_;
  ProtectionStatus state_;
  bool geek_;
  std::unique_ptr<RulesClient> lockedRules_;
  std::unique_ptr<GalleryModelLink> lockedBanner_;
};

struct Staged {
  std::unique_ptr<StagedEnvironment> environment;
  std::unique_ptr<OverviewViewModel> model;
};

}  // namespace

void registerOverviewScreens(ScreenRegistry& registry, const OverviewScreenStage& stage, bool dark) {
  const QString tone = dark ? QStringLiteral("dark") : QStringLiteral("light");
  struct State {
    const char* name;
    ProtectionStatus state;
  };
  const std::vector<State> states = {
      {"protected", {ProtectionStatus::Case::protected_}},
      {"locked", {ProtectionStatus::Case::locked}},
      {"off", {ProtectionStatus::Case::off}},
      {"setup", {ProtectionStatus::Case::needsApproval}},
  };
  struct Shape {
    const char* suffix;
    QSize size;
  };
  for (const bool geek : {false, true}) {
    for (const State& state : states) {
      // The geek dashboard's three rows of cards all in the picture.
      std::vector<Shape> shapes = {{"", geek ? QSize(1180, 1280) : QSize(1080, 1100)}};
      if (state.state.kind == ProtectionStatus::Case::protected_) {
        shapes.push_back({"-narrow", geek ? QSize(680, 2200) : QSize(680, 1500)});
      }
      for (const Shape& shape : shapes) {
        const QString name = QStringLiteral("dashboard-%1-%2%3-%4")
                                 .arg(geek ? QStringLiteral("geek") : QStringLiteral("simple"),
                                      QString::fromLatin1(state.name), QString::fromLatin1(shape.suffix), tone);
        const auto staged = std::make_shared<Staged>();
        registry.add(
            {name, AppearanceValues{.dark = dark, .reduceMotion = true},
             [stage, state, geek, shape, staged](ScreenStage& screen) -> QQuickWindow* {
               if (stage.fill) stage.fill();
               staged->environment = std::make_unique<StagedEnvironment>(stage.environment, state.state, geek);
               staged->model = std::make_unique<OverviewViewModel>(staged->environment.get());
               if (!screen.view.loadType(QStringLiteral("Corvane.Overview"), QStringLiteral("OverviewView"),
                                         {{QStringLiteral("model"), QVariant::fromValue(staged->model.get())}})) {
                 return nullptr;
               }
               if (auto* root = qobject_cast<QQuickItem*>(screen.view.root())) root->setSize(shape.size);
               if (QQuickWindow* window = screen.view.window()) window->resize(shape.size);
               return screen.view.window();
             },
             [staged] {
               // The view still shows the model until the stage empties it, right after.
               if (staged->model) staged->model.release()->deleteLater();
               if (staged->environment) staged->environment.release()->deleteLater();
             }});
      }
    }
  }
}

}  // namespace corvane
