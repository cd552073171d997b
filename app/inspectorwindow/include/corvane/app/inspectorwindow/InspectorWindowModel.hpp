#pragma once
// The Inspector window's view model: its title and size, the tab picker with the chosen tab (kept
// under "corvane.inspector.tab", read again each time the window appears), and the tabs' models.
// While the window is on screen the Inspector store is viewed (polled) and the application counts
// as windowed; the shell supplies both through Parts. A tab's appearance runs when it is shown in
// a visible window (the Composer and Flows tabs load the Composer store then); leaving the
// Composer tab empties its sheet slot, as the tab's own state lives only while it is shown.
// Requests, Streams and Rules show their title and one line until their views exist.

#include <QObject>
#include <QString>
#include <QVariantList>
#include <cstddef>
#include <functional>
#include <memory>

#include "corvane/app/composer/ComposerStore.hpp"
#include "corvane/app/inspectorwindow/InspectorAgentsTabModel.hpp"
#include "corvane/app/inspectorwindow/InspectorComposerTabModel.hpp"
#include "corvane/app/inspectorwindow/InspectorFlowsTabModel.hpp"
#include "corvane/app/inspectorwindow/InspectorTab.hpp"
#include "corvane/platform/linux/UserDefaults.hpp"

namespace corvane {

class InspectorWindowModel : public QObject {
  Q_OBJECT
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
  Q_PROPERTY(QString pendingLine READ pendingLine CONSTANT)
  Q_PROPERTY(bool visible READ isVisible NOTIFY visibleChanged)
  Q_PROPERTY(QObject* composerTab READ composerTab CONSTANT)
  Q_PROPERTY(QObject* flowsTab READ flowsTab CONSTANT)
  Q_PROPERTY(QObject* agentsTab READ agentsTab CONSTANT)

 public:
  struct Parts {
    ComposerStore* composer = nullptr;
    UserDefaultsPtr defaults;  // none: the tab is held here only
    // The Inspector store's viewing, started while the window is visible.
    std::function<void()> startViewing;
    std::function<void()> stopViewing;
    // The window came on screen (true) or left it (false).
    std::function<void(bool)> visibilityChanged;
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
  // The one way the tab changes: stored, then shown.
  void selectTab(InspectorTab tab);
  Q_INVOKABLE void selectTabNamed(const QString& name);
  QString pendingLine() const;

  // The window's visibility as the presenter sees it.
  bool isVisible() const { return visible_; }
  void setVisible(bool visible);

  InspectorComposerTabModel* composerTab() const { return composer_.get(); }
  InspectorFlowsTabModel* flowsTab() const { return flows_.get(); }
  InspectorAgentsTabModel* agentsTab() const { return agents_.get(); }

 Q_SIGNALS:
  void selectedTabChanged();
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

  Parts parts_;
  InspectorTab tab_ = InspectorTab::requests;
  std::size_t paused_ = 0;
  bool visible_ = false;
  std::unique_ptr<InspectorComposerTabModel> composer_;
  std::unique_ptr<InspectorFlowsTabModel> flows_;
  std::unique_ptr<InspectorAgentsTabModel> agents_;
};

}  // namespace corvane
