#pragma once
// The main window's view model: the split view with the set-up guide in the section's place while presented, or as a
// card beside the section the user picked with the sidebar or its View menu key, the window title, the
// selected section's view (the Rules section's model, and a title and a one-line empty state for
// the sections whose own view does not exist yet), the sidebar and the View menu. It keeps the selection valid when the
// mode or the enabled modules change, shows the application while the window is on screen, and asks the set-up guide to
// re-evaluate when the window appears, the protection status changes or the filter configuration's ownership changes.
// It reads the centres it is handed and the root model's state (navigation, protection, verdicts). Main thread.

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>
#include <QString>
#include <memory>

#include "corvane/app/appsview/AppsViewModel.hpp"
#include "corvane/app/blocklists/BlocklistDetailModel.hpp"
#include "corvane/app/connections/ConnectionsViewModel.hpp"
#include "corvane/app/devicesview/DevicesSectionModel.hpp"
#include "corvane/app/dns/DNSSectionModel.hpp"
#include "corvane/app/guard/ProcessGuardSectionModel.hpp"
#include "corvane/app/inbound/InboundFirewallDetailModel.hpp"
#include "corvane/app/inbound/InboundSectionModel.hpp"
#include "corvane/app/inspector/views/InspectorStatusPanelModel.hpp"
#include "corvane/app/inspector/window/InspectorCommands.hpp"
#include "corvane/app/lan/LANMonitor.hpp"
#include "corvane/app/lan/NetworkSectionModel.hpp"
#include "corvane/app/map/MapSectionModel.hpp"
#include "corvane/app/modules/GuardUnit.hpp"
#include "corvane/app/modules/ManagedSettingsSectionModel.hpp"
#include "corvane/app/modules/ModulesCatalogModel.hpp"
#include "corvane/app/modules/SceneProfilesSectionModel.hpp"
#include "corvane/app/onboarding/OnboardingCoordinator.hpp"
#include "corvane/app/onboarding/OnboardingViewModel.hpp"
#include "corvane/app/overview/OverviewViewModel.hpp"
#include "corvane/app/rules/RulesViewModel.hpp"
#include "corvane/app/settings/SettingsViewModel.hpp"
#include "corvane/app/shell/AppAppsEnvironment.hpp"
#include "corvane/app/shell/AppConnectionsEnvironment.hpp"
#include "corvane/app/shell/AppDeviceViewsEnvironment.hpp"
#include "corvane/app/shell/AppInspectorEnvironment.hpp"
#include "corvane/app/shell/AppMapEnvironment.hpp"
#include "corvane/app/shell/AppModel.hpp"
#include "corvane/app/shell/AppOnboarding.hpp"
#include "corvane/app/shell/AppOverviewEnvironment.hpp"
#include "corvane/app/shell/AppRulesEnvironment.hpp"
#include "corvane/app/shell/AppSettingsEnvironment.hpp"
#include "corvane/app/shell/InterfaceSettings.hpp"
#include "corvane/app/shell/SidebarModel.hpp"
#include "corvane/app/shell/ViewMenuModel.hpp"
#include "corvane/app/traffic/DataBudgetDetailModel.hpp"
#include "corvane/app/traffic/DataBudgetSectionModel.hpp"
#include "corvane/app/traffic/DataBudgetViewEnvironment.hpp"
#include "corvane/app/updates/UpdatesPane.hpp"

namespace corvane {

inline constexpr std::string_view mainWindowTitle = "Corvane";
inline constexpr std::string_view sectionEmptyState = "Nothing to show here yet.";
inline constexpr std::string_view guideHeading = "Set up Corvane";
inline constexpr std::string_view guideCloseTitle = "Close";

// What the set-up guide says for a protection status: what holds, or what is still missing.
std::string guideSentence(const ProtectionStatus& status);

class MainWindowModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("The application makes the main window's model.")
  Q_PROPERTY(bool guidePresented READ guidePresented NOTIFY guidePresentedChanged)
  // Where a presented guide is drawn: in the section's place, or as a card beside the section.
  Q_PROPERTY(bool guideInSectionPlace READ guideInSectionPlace NOTIFY guidePresentedChanged)
  Q_PROPERTY(bool guideBesideSection READ guideBesideSection NOTIFY guidePresentedChanged)
  Q_PROPERTY(QString windowTitle READ windowTitle NOTIFY windowTitleChanged)
  Q_PROPERTY(QString selectedSection READ selectedSection NOTIFY windowTitleChanged)
  // The view the section area draws for the selected section (`MainWindowModel.RulesSection`).
  Q_PROPERTY(SectionView sectionView READ sectionView NOTIFY sectionViewChanged)
  Q_PROPERTY(QString sectionTitle READ sectionTitle NOTIFY windowTitleChanged)
  Q_PROPERTY(QString sectionEmptyState READ sectionEmptyStateText CONSTANT)
  Q_PROPERTY(QString guideTitle READ guideTitle CONSTANT)
  // The guide's heading, what it says about the protection now, and its close button's title.
  Q_PROPERTY(QString guideHeading READ guideHeading CONSTANT)
  Q_PROPERTY(QString guideText READ guideText NOTIFY guideTextChanged)
  Q_PROPERTY(QString guideCloseTitle READ guideCloseTitle CONSTANT)
  // The set-up guide's own view model, shown while guidePresented.
  Q_PROPERTY(corvane::OnboardingViewModel* guide READ guide CONSTANT)
  Q_PROPERTY(QString mode READ mode NOTIFY modeChanged)
  Q_PROPERTY(bool geekMode READ geekMode NOTIFY modeChanged)
  Q_PROPERTY(QString uiStyle READ uiStyle NOTIFY uiStyleChanged)
  Q_PROPERTY(int minimumWidth READ minimumWidth CONSTANT)
  Q_PROPERTY(int minimumHeight READ minimumHeight CONSTANT)
  Q_PROPERTY(int defaultWidth READ defaultWidth CONSTANT)
  Q_PROPERTY(int defaultHeight READ defaultHeight CONSTANT)
  Q_PROPERTY(int sidebarMinimumWidth READ sidebarMinimumWidth CONSTANT)
  Q_PROPERTY(int sidebarIdealWidth READ sidebarIdealWidth CONSTANT)
  Q_PROPERTY(int sidebarMaximumWidth READ sidebarMaximumWidth CONSTANT)
  Q_PROPERTY(corvane::SidebarModel* sidebar READ sidebar CONSTANT)
  Q_PROPERTY(corvane::ViewMenuModel* viewMenu READ viewMenu CONSTANT)
  Q_PROPERTY(QString applicationMenuTitle READ applicationMenuTitle CONSTANT)
  Q_PROPERTY(QString quitTitle READ quitTitle CONSTANT)
  Q_PROPERTY(QString quitShortcut READ quitShortcut CONSTANT)
  Q_PROPERTY(QString openInspectorTitle READ openInspectorTitle CONSTANT)
  Q_PROPERTY(QString openInspectorShortcut READ openInspectorShortcut CONSTANT)
  // The Rules section's model.
  Q_PROPERTY(corvane::RulesViewModel* rules READ rules CONSTANT)
  // The Connections section's model, and the environment holding the rule editor it opens.
  Q_PROPERTY(corvane::ConnectionsViewModel* connections READ connections CONSTANT)
  Q_PROPERTY(corvane::AppConnectionsEnvironment* connectionsEnvironment READ connectionsEnvironment CONSTANT)
  // The Data Budget section's model; none without a budget centre.
  Q_PROPERTY(corvane::DataBudgetSectionModel* dataBudget READ dataBudget CONSTANT)
  // The data-budget module's panel in the Modules pane; none without a budget centre.
  Q_PROPERTY(corvane::DataBudgetDetailModel* dataBudgetDetail READ dataBudgetDetail CONSTANT)
  Q_PROPERTY(corvane::BlocklistDetailModel* blocklistDetail READ blocklistDetail CONSTANT)
  Q_PROPERTY(corvane::InboundSectionModel* inbound READ inbound CONSTANT)
  Q_PROPERTY(corvane::DNSSectionModel* dns READ dns CONSTANT)
  Q_PROPERTY(corvane::NetworkSectionModel* network READ network CONSTANT)
  // The Camera & Mic section's model.
  Q_PROPERTY(corvane::DevicesSectionModel* devices READ devices CONSTANT)
  Q_PROPERTY(corvane::ProcessGuardSectionModel* processGuard READ processGuard CONSTANT)
  Q_PROPERTY(corvane::MapSectionModel* map READ map CONSTANT)
  // The Apps section's model.
  Q_PROPERTY(corvane::AppsViewModel* apps READ apps CONSTANT)
  // The Overview section's model: the simple or the geek dashboard.
  Q_PROPERTY(corvane::OverviewViewModel* overview READ overview CONSTANT)
  // The Settings section's Modules pane and managed-settings section, and the Profiles section.
  Q_PROPERTY(corvane::ModulesCatalogModel* modulesCatalog READ modulesCatalog CONSTANT)
  Q_PROPERTY(corvane::ManagedSettingsSectionModel* managedSettings READ managedSettings CONSTANT)
  Q_PROPERTY(corvane::SceneProfilesSectionModel* sceneProfiles READ sceneProfiles CONSTANT)
  // The Settings section: its rail and panes.
  Q_PROPERTY(corvane::SettingsViewModel* settings READ settings CONSTANT)
  // The Inspector section's status panel.
  Q_PROPERTY(corvane::InspectorStatusPanelModel* inspector READ inspector CONSTANT)
  // The Updates pane and the application menu's "Check for Updates…"; none without an updater.
  Q_PROPERTY(corvane::UpdatesPaneModel* updates READ updates NOTIFY updatesChanged)

 public:
  // The views a section can be drawn with; a section without a view of its own (or the Data Budget
  // section without a budget centre) shows the placeholder with its title and empty state.
  enum SectionView {
    PlaceholderSection,
    OverviewSection,
    ConnectionsSection,
    AppsSection,
    RulesSection,
    InboundSection,
    DataBudgetSection,
    SceneProfilesSection,
    InspectorSection,
    SettingsSection,
    DNSSection,
    NetworkSection,
    DevicesSection,
    ProcessGuardSection,
    MapSection,
  };
  Q_ENUM(SectionView)
  static SectionView viewFor(AppSection section, bool hasDataBudget);

  // The raw pointers are required unless marked, and outlive the window's model, as the model does
  // (the root model's centres).
  struct Parts {
    // What the sidebar, the View menu and the set-up guide's link read.
    SidebarModel::Parts sidebar;
    ViewMenuModel::Parts viewMenu;
    AppOnboarding::Parts onboarding;
    // What the sections' models and the module catalogue read.
    ModuleManager* modules = nullptr;
    RulesClient* rules = nullptr;
    ConnectionLog* connectionLog = nullptr;
    SceneProfilesManager* sceneProfiles = nullptr;
    ManagedSettingsCenter* managed = nullptr;
    LANMonitor* lan = nullptr;
    DeviceCenter* devices = nullptr;
    // None in demo mode: the guard daemon's unit, which the Processes banner and page switch on.
    GuardUnit* guardUnit = nullptr;
    ClockPtr clock;
    // None: the Apps section has no demo staging text and the Processes layout lasts the run.
    UserDefaultsPtr defaults;
    // None: programs are named by their paths alone.
    std::shared_ptr<const DesktopEntryIndex> programEntries;
  };

  MainWindowModel(AppModel* model, Parts parts, InterfaceSettings* interface, OnboardingCoordinator* onboarding,
                  QObject* parent = nullptr);

  bool guidePresented() const;
  bool guideInSectionPlace() const { return guidePresented() && !guideBesideSection(); }
  bool guideBesideSection() const;
  // The guide's title while it is in the section's place, else the selected section's.
  QString windowTitle() const;
  QString selectedSection() const;
  SectionView sectionView() const;
  QString sectionTitle() const;
  QString sectionEmptyStateText() const;
  QString guideTitle() const;
  QString guideHeading() const;
  QString guideText() const;
  QString guideCloseTitle() const;
  OnboardingViewModel* guide() const { return onboardingLink_ ? onboardingLink_->guide() : nullptr; }
  AppOnboarding* onboardingLink() const { return onboardingLink_.get(); }
  // The guide's close button and Escape: it stays away for the run unless the user opens it again.
  Q_INVOKABLE void dismissGuide();
  QString mode() const;
  bool geekMode() const;
  // The Profiles module's panel leads to the Profiles section.
  Q_INVOKABLE void openSceneProfiles();
  QString uiStyle() const;
  int minimumWidth() const { return 880; }
  int minimumHeight() const { return 560; }
  int defaultWidth() const { return 1080; }
  int defaultHeight() const { return 700; }
  int sidebarMinimumWidth() const { return 180; }
  int sidebarIdealWidth() const { return 200; }
  int sidebarMaximumWidth() const { return 240; }
  SidebarModel* sidebar() const { return sidebar_.get(); }
  ViewMenuModel* viewMenu() const { return viewMenu_.get(); }
  RulesViewModel* rules() const { return rules_.get(); }
  ConnectionsViewModel* connections() const { return connections_.get(); }
  ModulesCatalogModel* modulesCatalog() const { return modulesCatalog_.get(); }
  ManagedSettingsSectionModel* managedSettings() const { return managedSettings_.get(); }
  SceneProfilesSectionModel* sceneProfiles() const { return sceneProfiles_.get(); }
  AppConnectionsEnvironment* connectionsEnvironment() const { return connectionsEnvironment_.get(); }
  DataBudgetSectionModel* dataBudget() const { return dataBudget_.get(); }
  DataBudgetDetailModel* dataBudgetDetail() const { return dataBudgetDetail_.get(); }
  BlocklistDetailModel* blocklistDetail() const { return blocklistDetail_.get(); }
  InboundSectionModel* inbound() const { return inbound_.get(); }
  DNSSectionModel* dns() const { return dns_.get(); }
  NetworkSectionModel* network() const { return network_.get(); }
  DevicesSectionModel* devices() const { return devices_.get(); }
  ProcessGuardSectionModel* processGuard() const { return processGuard_.get(); }
  MapSectionModel* map() const { return map_.get(); }
  MapEnvironment* mapEnvironment() const { return mapEnvironment_.get(); }
  InboundFirewallDetailModel* inboundDetail() const { return inboundDetail_.get(); }
  // What the data-budget views read of the application (also for the module catalogue's panel).
  DataBudgetViewEnvironment* dataBudgetEnvironment() const { return dataBudgetEnvironment_.get(); }
  AppsViewModel* apps() const { return apps_.get(); }
  OverviewViewModel* overview() const { return overview_.get(); }
  // What the Overview's views read of the application (also for the dashboards' screens).
  OverviewEnvironment* overviewEnvironment() const { return overviewEnvironment_.get(); }
  SettingsViewModel* settings() const { return settings_.get(); }
  InspectorStatusPanelModel* inspector() const { return inspector_.get(); }
  // What the Inspector's views read of the application (also for their screens).
  AppInspectorEnvironment* inspectorEnvironment() const { return inspectorEnvironment_.get(); }
  UpdatesPaneModel* updates() const { return updates_; }
  void setUpdates(UpdatesPaneModel* updates) {
    if (updates_ == updates) return;
    updates_ = updates;
    Q_EMIT updatesChanged();
  }

  // The window came on screen / left it.
  QString applicationMenuTitle() const {
    return QString::fromUtf8(corvane::applicationMenuTitle.data(), corvane::applicationMenuTitle.size());
  }
  QString quitTitle() const { return QString::fromUtf8(corvane::quitTitle.data(), corvane::quitTitle.size()); }
  QString quitShortcut() const { return QString::fromUtf8(corvane::quitShortcut.data(), corvane::quitShortcut.size()); }
  // The application menu's Quit (Ctrl+Q): the owner's own quit, as the tray's is.
  Q_INVOKABLE void quit() { Q_EMIT quitRequested(); }
  QString openInspectorTitle() const { return QString::fromUtf8(corvane::openInspectorTitle.data()); }
  QString openInspectorShortcut() const { return QString::fromUtf8(corvane::openInspectorShortcut.data()); }
  Q_INVOKABLE void openInspector() {
    if (model_) model_->openInspectorWindow();
  }

  Q_INVOKABLE void appeared();
  Q_INVOKABLE void disappeared();
  // Falls back to the overview when the selected section is not listed for the mode and modules.
  void enforceVisibleSection();

 Q_SIGNALS:
  void guidePresentedChanged();
  // The guide's "Open Installed Corvane": the program quits, and the installed copy starts once
  // this one has let go of the one-instance lock.
  void openInstalledRequested();
  void guideTextChanged();
  void quitRequested();
  void windowTitleChanged();
  void sectionViewChanged();
  void modeChanged();
  void uiStyleChanged();
  void updatesChanged();

 private:
  void evaluateGuide();

  QPointer<AppModel> model_;
  QPointer<InterfaceSettings> interface_;
  QPointer<OnboardingCoordinator> onboarding_;
  ModuleManager* modules_;
  std::unique_ptr<AppOnboarding> onboardingLink_;
  std::unique_ptr<SidebarModel> sidebar_;
  std::unique_ptr<ViewMenuModel> viewMenu_;
  std::unique_ptr<AppRulesEnvironment> rulesEnvironment_;
  std::unique_ptr<RulesViewModel> rules_;
  std::unique_ptr<AppConnectionsEnvironment> connectionsEnvironment_;
  std::unique_ptr<ConnectionsViewModel> connections_;
  std::unique_ptr<DataBudgetViewEnvironment> dataBudgetEnvironment_;
  std::unique_ptr<DataBudgetSectionModel> dataBudget_;
  std::unique_ptr<DataBudgetDetailModel> dataBudgetDetail_;
  std::unique_ptr<BlocklistDetailModel> blocklistDetail_;
  std::unique_ptr<InboundSectionModel> inbound_;
  std::unique_ptr<InboundFirewallDetailModel> inboundDetail_;
  std::unique_ptr<DNSSectionModel> dns_;
  std::unique_ptr<NetworkSectionModel> network_;
  std::unique_ptr<AppDeviceViewsEnvironment> deviceViews_;
  std::unique_ptr<DevicesSectionModel> devices_;
  std::unique_ptr<ProcessGuardSectionModel> processGuard_;
  std::unique_ptr<AppMapEnvironment> mapEnvironment_;
  std::unique_ptr<MapSectionModel> map_;
  void setUpDataBudget(RulesClient* rules, ClockPtr clock);
  std::unique_ptr<AppAppsEnvironment> appsEnvironment_;
  std::unique_ptr<AppsViewModel> apps_;
  std::unique_ptr<AppOverviewEnvironment> overviewEnvironment_;
  std::unique_ptr<OverviewViewModel> overview_;
  std::unique_ptr<ModulesCatalogModel> modulesCatalog_;
  std::unique_ptr<ManagedSettingsSectionModel> managedSettings_;
  std::unique_ptr<SceneProfilesSectionModel> sceneProfiles_;
  std::unique_ptr<AppSettingsEnvironment> settingsEnvironment_;
  std::unique_ptr<SettingsViewModel> settings_;
  std::unique_ptr<AppInspectorEnvironment> inspectorEnvironment_;
  std::unique_ptr<InspectorStatusPanelModel> inspector_;
  QPointer<UpdatesPaneModel> updates_;
};

}  // namespace corvane
