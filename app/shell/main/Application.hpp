#pragma once
// What the program Corvane constructs, in one place: the root state (AppModel, live on the filter
// link or in demo mode) with the consoles that write its lines, the QML engine with the kit and
// the appearance, the main window and the tray item. main.cpp owns the program around it
// (QApplication, platform choice, single instance, screenshot mode, signals); the application's
// own start-up is CorvaneApp's.

#include <QObject>
#include <QQmlEngine>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "ApplicationUpdates.hpp"
#include "DesktopReportActions.hpp"
#include "NoticeAlertPresenter.hpp"
#include "TrayItem.hpp"
#include "corvane/app/inspector/agents/AgentPriceUpdater.hpp"
#include "corvane/app/inspector/composer/ComposerStore.hpp"
#include "corvane/app/inspector/window/InspectorWindowModel.hpp"
#include "corvane/app/inspector/window/InspectorWindowPresenter.hpp"
#include "corvane/app/kit/Appearance.hpp"
#include "corvane/app/kit/QmlView.hpp"
#include "corvane/app/kit/QmlWarnings.hpp"
#include "corvane/app/kit/Screenshots.hpp"
#include "corvane/app/prompts/PromptPresenter.hpp"
#include "corvane/app/shell/AppInspectorEnvironment.hpp"
#include "corvane/app/shell/ApplicationLifecycle.hpp"
#include "corvane/app/shell/CorvaneApp.hpp"
#include "corvane/app/shell/DemoConsole.hpp"
#include "corvane/app/shell/FilterLinkConsole.hpp"
#include "corvane/app/shell/MainWindowModel.hpp"
#include "corvane/app/shell/TrayViewModel.hpp"
#include "corvane/platform/Clock.hpp"
#include "corvane/platform/Scheduler.hpp"
#include "corvane/platform/linux/DesktopEntryIndex.hpp"
#include "corvane/platform/linux/UserDefaults.hpp"

namespace corvane::program {

class Application : public QObject {
  Q_OBJECT

 public:
  struct Settings {
    bool demo = false;
    // Demo mode: whether the demo user answers the prompts (else they wait for the user).
    bool demoUserAnswers = true;
    // Screenshot mode: no portal, no windows shown at launch, the screens registered.
    bool screenshots = false;
    UserDefaultsPtr defaults;
    SchedulerPtr mainThread;
    // The application's time, for everything it dates and times.
    ClockPtr clock;
    std::string executable;  // the program's file (QCoreApplication::applicationFilePath)
    std::uint64_t seed = 0;
    std::function<void(const std::string&)> writeLine;
    // Watches the engine's QML warnings from its creation (the screenshot command); may be none.
    QmlWarnings* warnings = nullptr;
    // Who sent a termination signal; none: the identity manifest and /proc of this machine.
    CodeIdentitySourcePtr identities;
    // The queues of the work that waits on other programs, off the main thread: systemctl's (the
    // filter's and the helpers' units) and the package removal's (dpkg, which may wait minutes for
    // the administrator's password). Required.
    SchedulerPtr servicesWorker;
    SchedulerPtr removalWorker;
    // The desktop entries that name programs and give their icons; none: this desktop's.
    std::shared_ptr<const DesktopEntryIndex> programEntries;
    // The updater; none: ours outside demo mode, the demo's stand-in in demo mode.
    UpdaterPtr updater;
  };

  explicit Application(Settings settings, QObject* parent = nullptr);
  ~Application() override;

  AppModel& model() { return *model_; }
  QQmlEngine& engine() { return *engine_; }
  Appearance& appearance() { return *appearance_; }
  TrayItem& trayItem() { return *trayItem_; }
  TrayViewModel& trayModel() { return *trayModel_; }
  MainWindowModel& mainWindowModel() { return *mainWindowModel_; }
  PromptPresenter& promptPresenter() { return *promptPresenter_; }
  ApplicationUpdates& updates() { return *updates_; }
  QQuickWindow* mainWindow() const { return mainWindow_->window(); }
  // The Inspector window; none until it first opens.
  QQuickWindow* inspectorWindow() const { return inspectorPresenter_->window(); }
  InspectorWindowModel& inspectorWindowModel() { return *inspectorWindowModel_; }
  ComposerStore& composer() { return *composer_; }

  // Shows the main window (at launch, from the panel, on a second launch) and brings it forward.
  void showMainWindow();
  // The single instance's reopen request (a second launch): a visible window comes forward; with
  // none, the lifecycle asks for the main window, which the tray item opens.
  // The launch's activation token, when it brought one, is the window's leave to take the focus
  // (Qt's Wayland backend spends it on the next activation).
  void launchedAgain(const QString& activationToken = {});

  // A termination signal asked for the quit: the lifecycle learns of it when the quit happens.
  void quitFromSignal(ApplicationLifecycle::QuitSignal signal) { quitSignal_ = signal; }
  ApplicationLifecycle& lifecycle() { return *lifecycle_; }

  // The screens of the screenshot command.
  void registerScreens(ScreenRegistry& registry);

  // The installed copy to start once this run has ended ("Open Installed Corvane"); none.
  const std::optional<std::string>& programAfterExit() const { return programAfterExit_; }

 Q_SIGNALS:
  void quitRequested();

 private:
  void makePromptPresenter();
  void makeUpdates();
  void makeInspectorWindow();

  Settings settings_;
  std::optional<std::string> programAfterExit_;
  std::optional<ApplicationLifecycle::QuitSignal> quitSignal_;
  std::unique_ptr<ApplicationLifecycle> lifecycle_;
  std::unique_ptr<CorvaneApp> app_;
  AppModel* model_ = nullptr;
  // The root model's centres, which the program wires its consoles, windows and screens to.
  AppCentres* centres_ = nullptr;
  std::unique_ptr<DemoConsole> console_;
  std::unique_ptr<FilterLinkConsole> link_;
  std::unique_ptr<AppearanceSource> portal_;
  std::shared_ptr<const DesktopEntryIndex> programEntries_;
  std::unique_ptr<Appearance> appearance_;
  std::unique_ptr<QQmlEngine> engine_;
  std::unique_ptr<OnboardingCoordinator> onboarding_;
  std::unique_ptr<MainWindowModel> mainWindowModel_;
  std::unique_ptr<QmlView> mainWindow_;
  std::unique_ptr<ComposerStore> composer_;
  std::unique_ptr<AppRuleEditorEnvironment> ruleEditorEnvironment_;
  // The model prices in force, which the Agents tab costs the sessions with.
  std::unique_ptr<agents::AgentPriceUpdater> agentPrices_;
  std::unique_ptr<InspectorWindowModel> inspectorWindowModel_;
  std::unique_ptr<InspectorWindowPresenter> inspectorPresenter_;
  std::unique_ptr<TrayItem> trayItem_;
  std::unique_ptr<TrayViewModel> trayModel_;
  std::unique_ptr<PromptPresenter> promptPresenter_;
  std::unique_ptr<ApplicationUpdates> updates_;
  std::shared_ptr<NoticeAlertPresenter> alerts_;
  std::shared_ptr<DesktopReportActions> desktop_;
  // The screenshot command's alert models, alive while their screens are drawn.
  std::vector<std::unique_ptr<NoticeAlertModel>> screenAlerts_;
};

// This run's version, which a test may play older with CORVANE_PLAY_VERSION. Read once; main reads
// it before the start keeps the user's environment for the programs this one starts, so the
// program an update relaunches reports its own version instead of inheriting the played one.
const std::string& runVersion();

}  // namespace corvane::program
