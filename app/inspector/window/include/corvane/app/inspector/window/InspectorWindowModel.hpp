#pragma once
// The Inspector window's view model: its title and size, the tab picker with the chosen tab (kept
// under "corvane.inspector.tab", read again each time the window appears), and the tabs' models.
// While the window is on screen the Inspector store is viewed (polled) and the application counts
// as windowed; the shell supplies both through Parts. A tab's appearance runs when it is shown in
// a visible window (the Composer and Flows tabs load the Composer store then); leaving the
// Composer tab empties its sheet slot, as the tab's own state lives only while it is shown.
// Only the chosen tab's model exists while the window is visible: leaving a tab drops its own state
// (selection, filters, open sheet), the stores keep theirs. While visible the window also owns a
// fresh rules store polling the filter for held messages, which the Rules tab, the paused banner
// and the tab picker's "Rules ● N" read; a tab whose parts are not given shows its title and a line.

#include <QtQml/qqmlregistration.h>

#include <QObject>
#include <QString>
#include <QVariantList>
#include <cstddef>
#include <functional>
#include <memory>

#include "corvane/app/filtercontrol/InspectorRuleStateLink.hpp"
#include "corvane/app/inspector/composer/ComposerStore.hpp"
#include "corvane/app/inspector/requests/RequestsWorkspaceModel.hpp"
#include "corvane/app/inspector/rules/InspectorPauseParts.hpp"
#include "corvane/app/inspector/rules/InspectorPausedBannerModel.hpp"
#include "corvane/app/inspector/rules/InspectorRulesStore.hpp"
#include "corvane/app/inspector/rules/InspectorRulesTabModel.hpp"
#include "corvane/app/inspector/streams/StreamsTabViewModel.hpp"
#include "corvane/app/inspector/window/InspectorAgentsTabModel.hpp"
#include "corvane/app/inspector/window/InspectorComposerTabModel.hpp"
#include "corvane/app/inspector/window/InspectorFlowsTabModel.hpp"
#include "corvane/app/inspector/window/InspectorTab.hpp"
#include "corvane/platform/linux/UserDefaults.hpp"

namespace corvane {

class InspectorWindowModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("The window's presenter makes its model.")
  Q_PROPERTY(QString windowTitle READ windowTitle CONSTANT)
  Q_PROPERTY(int defaultWidth READ defaultWidth CONSTANT)
  Q_PROPERTY(int defaultHeight READ defaultHeight CONSTANT)
  Q_PROPERTY(int minimumWidth READ minimumWidth CONSTANT)
  Q_PROPERTY(int minimumHeight READ minimumHeight CONSTANT)
  Q_PROPERTY(QString openShortcut READ openShortcut CONSTANT)
  Q_PROPERTY(QString tabPickerTitle READ tabPickerTitle CONSTANT)
  Q_PROPERTY(QVariantList tabs READ tabs NOTIFY tabsChanged)
  Q_PROPERTY(int pausedCount READ pausedCount NOTIFY pausedCountChanged)
  Q_PROPERTY(bool showsPausedBanner READ showsPausedBanner NOTIFY pausedBannerChanged)
  Q_PROPERTY(QString selectedTab READ selectedTabName NOTIFY selectedTabChanged)
  Q_PROPERTY(QString selectedTabTitle READ selectedTabTitle NOTIFY selectedTabChanged)
  // The view the chosen tab is drawn with (`InspectorWindowModel.RequestsView`).
  Q_PROPERTY(TabView tabView READ tabView NOTIFY tabViewChanged)
  Q_PROPERTY(QString pendingLine READ pendingLine CONSTANT)
  Q_PROPERTY(bool visible READ isVisible NOTIFY visibleChanged)
  Q_PROPERTY(QObject* composerTab READ composerTab CONSTANT)
  Q_PROPERTY(QObject* flowsTab READ flowsTab CONSTANT)
  Q_PROPERTY(QObject* agentsTab READ agentsTab CONSTANT)
  Q_PROPERTY(QObject* requestsTab READ requestsTab NOTIFY tabModelsChanged)
  Q_PROPERTY(QObject* streamsTab READ streamsTab NOTIFY tabModelsChanged)
  Q_PROPERTY(QObject* rulesTab READ rulesTab NOTIFY tabModelsChanged)
  Q_PROPERTY(QObject* pausedBanner READ pausedBanner NOTIFY tabModelsChanged)

 public:
  // A tab whose model is not made (its parts not given) shows its title and a line.
  enum TabView { PlaceholderView, RequestsView, AgentsView, StreamsView, RulesView, ComposerView, FlowsView };
  Q_ENUM(TabView)
  static TabView viewFor(InspectorTab tab, bool hasModel);

  struct Parts {
    ComposerStore* composer = nullptr;
    UserDefaultsPtr defaults;  // none: the tab is held here only
    // The Inspector store's viewing, started while the window is visible.
    std::function<void()> startViewing;
    std::function<void()> stopViewing;
    // The window came on screen (true) or left it (false).
    std::function<void(bool)> visibilityChanged;
    // The Requests and Streams tabs' parts, asked for each time the tab's model is made.
    std::function<RequestsWorkspaceParts()> requests;
    std::function<StreamsTabParts()> streams;
    // The rules store's way to the filter and its poll timer; without a link there is no store.
    InspectorRuleStateLinkPtr rulesLink;
    SchedulerPtr mainThread;
    // The Rules tab's and the banner's parts; the window fills in its store and the banner's Show.
    std::function<InspectorPauseParts()> pause;
  };

  explicit InspectorWindowModel(Parts parts, QObject* parent = nullptr);
  ~InspectorWindowModel() override;

  QString windowTitle() const;
  int defaultWidth() const;
  int defaultHeight() const;
  int minimumWidth() const;
  int minimumHeight() const;
  QString openShortcut() const;
  QString tabPickerTitle() const { return QStringLiteral("Tab"); }
  // {value, title} per tab, in the picker's order.
  QVariantList tabs() const;

  // Messages the filter holds at breakpoints: the rules tab's title counts them, and every other
  // tab shows the paused banner above its view.
  int pausedCount() const { return static_cast<int>(paused_); }
  void setPausedCount(std::size_t count);
  bool showsPausedBanner() const { return paused_ > 0 && tab_ != InspectorTab::rules; }
  // The banner's action.
  Q_INVOKABLE void showRules() { selectTab(InspectorTab::rules); }

  InspectorTab selectedTab() const { return tab_; }
  QString selectedTabName() const;
  QString selectedTabTitle() const;
  TabView tabView() const;
  // The one way the tab changes: stored, then shown.
  void selectTab(InspectorTab tab);
  Q_INVOKABLE void selectTabNamed(const QString& name);
  // "Open in Composer": the captured exchange becomes the Composer's draft, kept beside it for
  // comparison, and the window shows the Composer tab; false, and nothing changed, without a
  // request in the session.
  bool openInComposer(const InspectorSession& session);
  QString pendingLine() const;

  // The window's visibility as the presenter sees it.
  bool isVisible() const { return visible_; }
  void setVisible(bool visible);

  InspectorComposerTabModel* composerTab() const { return composer_.get(); }
  InspectorFlowsTabModel* flowsTab() const { return flows_.get(); }
  InspectorAgentsTabModel* agentsTab() const { return agents_.get(); }
  RequestsWorkspaceModel* requestsTab() const { return requests_.get(); }
  StreamsTabViewModel* streamsTab() const { return streams_.get(); }
  InspectorRulesTabModel* rulesTab() const { return rulesTab_.get(); }
  InspectorPausedBannerModel* pausedBanner() const { return banner_.get(); }
  // The window's rules store while it is visible; none otherwise.
  InspectorRulesStore* rulesStore() const { return rulesStore_.get(); }

 Q_SIGNALS:
  void selectedTabChanged();
  void tabModelsChanged();
  // Sent before tabModelsChanged and selectedTabChanged: QML bindings hear a signal before C++
  // slots do, so the view must leave a dropped model before the bindings that read it see null.
  void tabViewChanged();
  void tabsChanged();
  void pausedCountChanged();
  void pausedBannerChanged();
  void visibleChanged();
  // Ctrl+Alt+I in the window itself: it is brought forward.
  void openRequested();

 public:
  Q_INVOKABLE void open() { Q_EMIT openRequested(); }

 private:
  void show(InspectorTab tab);
  void tabShown();
  // The chosen tab's model made afresh, the others dropped; none while hidden.
  void remakeTabModel();
  // `later`: deleted at the event loop's next turn, after the views that show them.
  void dropTabModels(bool later);
  void startRules();
  void stopRules(bool later);
  InspectorPauseParts pauseParts();

  Parts parts_;
  InspectorTab tab_ = InspectorTab::requests;
  std::size_t paused_ = 0;
  bool visible_ = false;
  std::unique_ptr<InspectorComposerTabModel> composer_;
  std::unique_ptr<InspectorFlowsTabModel> flows_;
  std::unique_ptr<InspectorAgentsTabModel> agents_;
  // Declared before the tabs that read it, so it goes after them.
  std::unique_ptr<InspectorRulesStore> rulesStore_;
  std::unique_ptr<InspectorPausedBannerModel> banner_;
  std::unique_ptr<RequestsWorkspaceModel> requests_;
  std::unique_ptr<StreamsTabViewModel> streams_;
  std::unique_ptr<InspectorRulesTabModel> rulesTab_;
};

}  // namespace corvane
