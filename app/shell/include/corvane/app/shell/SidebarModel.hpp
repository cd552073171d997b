#pragma once
// The sidebar's view model: its rows (an item model keyed by section, so a change inserts or
// removes rows and never resets the list), the selection, the mode switch, and the status button
// at its foot, which opens the set-up guide. Changes of the model's inputs are coalesced into one
// refresh on the main thread; flush() runs it at once (tests). It reads the centres it is handed
// and the root model's navigation, protection and verdicts. Main thread.

#include <QtQml/qqmlregistration.h>
#include <QAbstractListModel>
#include <QPointer>
#include <QString>
#include <memory>
#include <vector>

#include "corvane/app/devices/DeviceCenter.hpp"
#include "corvane/app/filtercontrol/RulesClient.hpp"
#include "corvane/app/filtercontrol/XPCClient.hpp"
#include "corvane/app/kit/KeyedListModel.hpp"
#include "corvane/app/lan/LANMonitor.hpp"
#include "corvane/app/modules/ManagedSettingsCenter.hpp"
#include "corvane/app/modules/ModuleManager.hpp"
#include "corvane/app/onboarding/OnboardingCoordinator.hpp"
#include "corvane/app/prompts/PromptCenter.hpp"
#include "corvane/app/shell/AppModel.hpp"
#include "corvane/app/shell/InterfaceSettings.hpp"
#include "corvane/app/shell/ModeSwitch.hpp"
#include "corvane/app/shell/SidebarContent.hpp"
#include "corvane/platform/Clock.hpp"
#include "corvane/platform/Scheduler.hpp"

namespace corvane {

// The rows are keyed by section.
class SidebarModel : public KeyedRowList<SidebarRow, AppSection> {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Made by the main window's model.")
  Q_PROPERTY(QString selectedSection READ selectedSection NOTIFY selectedSectionChanged)
  Q_PROPERTY(corvane::ModeSwitchModel* modeSwitch READ modeSwitch CONSTANT)
  Q_PROPERTY(QString statusTitle READ statusTitle NOTIFY statusChanged)
  Q_PROPERTY(QString statusSymbol READ statusSymbol NOTIFY statusChanged)
  Q_PROPERTY(corvane::tones::Tone statusSymbolTone READ statusSymbolTone NOTIFY statusChanged)
  Q_PROPERTY(corvane::tones::Tone statusTitleTone READ statusTitleTone NOTIFY statusChanged)
  Q_PROPERTY(QString statusDetail READ statusDetail NOTIFY statusChanged)
  Q_PROPERTY(corvane::tones::Tone statusDetailTone READ statusDetailTone NOTIFY statusChanged)
  Q_PROPERTY(QString statusReason READ statusReason NOTIFY statusChanged)
  Q_PROPERTY(QString statusAccessibilityLabel READ statusAccessibilityLabel NOTIFY statusChanged)
  Q_PROPERTY(QString statusTooltip READ statusTooltip CONSTANT)

 public:
  // A row's live indicator by name (`SidebarModel.PillAccessory`), in SidebarAccessory::Kind's order.
  enum AccessoryKind { NoAccessory, PillAccessory, SymbolsAccessory, SquareAccessory };
  Q_ENUM(AccessoryKind)

  enum Role {
    sectionRole = Qt::UserRole + 1,
    titleRole,
    symbolRole,
    iconToneRole,
    groupRole,
    accessoryKindRole,
    accessoryTextRole,
    accessorySymbolsRole,
    accessoryToneRole,
    accessoryLabelRole,
    selectedRole,
  };

  // The raw pointers outlive the sidebar, as the model does (the root model's centres).
  struct Parts {
    // Required: what the rows and their indicators show.
    ModuleManager* modules = nullptr;
    PromptCenter* prompts = nullptr;
    RulesClient* rules = nullptr;
    DeviceCenter* devices = nullptr;
    LANMonitor* lan = nullptr;
    // Required: a forced mode or locked settings disable the mode switch.
    ManagedSettingsCenter* managed = nullptr;
    // None in demo mode: the filter's client, whose connection and refusal the status button shows.
    XPCClient* client = nullptr;
    // Required: where the coalesced refresh runs, and the time the rows are read at.
    SchedulerPtr mainThread;
    ClockPtr clock;
  };

  SidebarModel(AppModel* model, Parts parts, InterfaceSettings* interface, OnboardingCoordinator* onboarding,
               QObject* parent = nullptr);

  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

  const SidebarStatusContent& status() const { return status_; }

  QString selectedSection() const;
  ModeSwitchModel* modeSwitch() const { return modeSwitch_.get(); }
  QString statusTitle() const;
  QString statusSymbol() const;
  Tone statusSymbolTone() const { return status_.symbolTone; }
  Tone statusTitleTone() const { return status_.titleTone; }
  QString statusDetail() const;
  QString statusReason() const;
  Tone statusDetailTone() const { return status_.detailTone; }
  QString statusAccessibilityLabel() const;
  QString statusTooltip() const;

  // The group's header ("Modules", "Developer"), empty for the others; `group` is a group role value.
  Q_INVOKABLE QString groupHeader(const QString& group) const;
  // A click on a row: selects its section (a section raw value).
  Q_INVOKABLE void select(const QString& section);
  // The status button: presents the set-up guide unless it already is.
  Q_INVOKABLE void openGuide();

  // Runs a coalesced refresh now.
  void flush();

 Q_SIGNALS:
  void selectedSectionChanged();
  void statusChanged();

 protected:
  AppSection keyOf(const SidebarRow& row) const override { return row.section; }
  bool sameContent(const SidebarRow& a, const SidebarRow& b) const override { return a == b; }

 private:
  void scheduleRefresh();
  void refresh();

  QPointer<AppModel> model_;
  Parts parts_;
  QPointer<InterfaceSettings> interface_;
  QPointer<OnboardingCoordinator> onboarding_;
  std::unique_ptr<ModeSwitchModel> modeSwitch_;
  SidebarStatusContent status_;
  bool refreshPosted_ = false;
};

}  // namespace corvane
