#pragma once
// The Modules pane of the Settings section: the twelve modules in catalogue order with their
// status lines and controls, and the selected module's detail (its facts, its panel or what it
// will do, and its removal, asked first). Turning a module on goes through turnOn, so the DNS
// module can first ask for consent to its helper; off goes to the manager at once. The data-budget
// module's panel belongs to the traffic area: the shell gives its QML component to the view
// (ModulesCatalog.dataBudgetPanel); until then its pane says what the module does. Main thread.

#include <QtQml/qqmlregistration.h>

#include <QAbstractListModel>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariantList>
#include <functional>
#include <optional>
#include <vector>

#include "corvane/app/kit/KeyedListModel.hpp"
#include "corvane/app/kit/Tone.hpp"
#include "corvane/app/modules/ModuleManager.hpp"
#include "corvane/app/modules/ModuleStatusLine.hpp"
#include "corvane/app/modules/ProcessGuardDetailModel.hpp"
#include "corvane/app/modules/SceneProfilesManager.hpp"
#include "corvane/app/modules/VPNKillSwitchDetailModel.hpp"
#include "corvane/app/modules/WifiGuardDetailModel.hpp"
#include "corvane/app/throttle/ThrottleDetailModel.hpp"

namespace corvane {

struct ModuleRow {
  ModuleID id;
  QString name, symbol, status;
  std::optional<Tone> tone;
  QString control, buttonTitle;
  bool on = false;
  bool selected = false;
  // A ModuleRowsModel::Control, which the model declares for QML.
  int controlKind = 0;
  bool operator==(const ModuleRow&) const = default;
};

// The rows are always the twelve modules in catalogue order, keyed by module: only changed rows signal.
class ModuleRowsModel : public KeyedRowList<ModuleRow, ModuleID> {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Made by the modules catalogue's model.")

 public:
  enum Role {
    IdRole = Qt::UserRole + 1,
    NameRole,
    SymbolRole,
    StatusRole,
    ToneRole,  // the kit Tone of the status dot
    DotShownRole,
    ControlRole,  // "install", "switch" or "soon"
    ButtonTitleRole,
    OnRole,
    SelectedRole,
    ControlKindRole,
    // The selected row's fill; a module that is on has its symbol in the accent.
    FillRole,
    SymbolToneRole,
  };
  using Row = ModuleRow;
  // A row's trailing control, by name (`ModuleRowsModel.SwitchControl`).
  enum Control { InstallControl, SwitchControl, SoonControl };
  Q_ENUM(Control)
  // The control's raw name: "install", "switch" or "soon".
  static QString controlName(Control control);

  using KeyedRowList::KeyedRowList;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

 protected:
  ModuleID keyOf(const Row& row) const override { return row.id; }
  bool sameContent(const Row& a, const Row& b) const override { return a == b; }
};

class ModulesCatalogModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Made by the application's main window model.")
  Q_PROPERTY(QString paneTitle READ paneTitle CONSTANT)
  Q_PROPERTY(QString paneSubtitle READ paneSubtitle CONSTANT)
  Q_PROPERTY(corvane::ModuleRowsModel* rows READ rows CONSTANT)
  Q_PROPERTY(QString selectedId READ selectedId NOTIFY changed)
  Q_PROPERTY(int selectedIndex READ selectedIndex NOTIFY changed)
  Q_PROPERTY(QString detailName READ detailName NOTIFY changed)
  Q_PROPERTY(QString detailSymbol READ detailSymbol NOTIFY changed)
  Q_PROPERTY(QString detailSummary READ detailSummary NOTIFY changed)
  Q_PROPERTY(QString detailStatus READ detailStatus NOTIFY changed)
  Q_PROPERTY(corvane::tones::Tone detailTone READ detailTone NOTIFY changed)
  Q_PROPERTY(bool detailDotShown READ detailDotShown NOTIFY changed)
  Q_PROPERTY(QVariantList detailFacts READ detailFacts NOTIFY changed)
  Q_PROPERTY(QString detailExplanation READ detailExplanation NOTIFY changed)
  // "<name> is off." and what that means, while an installed module is off; empty otherwise.
  Q_PROPERTY(QString detailOffNotice READ detailOffNotice NOTIFY changed)
  // What the data-budget module says while on and the traffic area gave no panel.
  Q_PROPERTY(QString dataBudgetFallback READ dataBudgetFallback NOTIFY changed)
  // The selected module's own panel here, by name (`ModulesCatalogModel.ProfilesPanel`).
  Q_PROPERTY(Panel panel READ panel NOTIFY changed)
  // The inbound firewall's page model, from the inbound area above this one; none: no page.
  Q_PROPERTY(QObject* inboundDetail READ inboundDetail NOTIFY changed)
  Q_PROPERTY(bool detailInstalled READ detailInstalled NOTIFY changed)
  Q_PROPERTY(bool detailOn READ detailOn NOTIFY changed)
  // The selected module's symbol: the accent while it is on.
  Q_PROPERTY(corvane::tones::Tone detailSymbolTone READ detailSymbolTone NOTIFY changed)
  Q_PROPERTY(corvane::ModuleRowsModel::Control detailControl READ detailControlKind NOTIFY changed)
  Q_PROPERTY(QString detailButtonTitle READ detailButtonTitle NOTIFY changed)
  Q_PROPERTY(QString removeTitle READ removeTitle NOTIFY changed)
  Q_PROPERTY(QString removeNote READ removeNote NOTIFY changed)
  Q_PROPERTY(bool confirmingRemoval READ confirmingRemoval NOTIFY changed)
  Q_PROPERTY(QString confirmTitle READ confirmTitle NOTIFY changed)
  Q_PROPERTY(QString confirmMessage READ confirmMessage NOTIFY changed)
  Q_PROPERTY(QString confirmButton READ confirmButton NOTIFY changed)
  Q_PROPERTY(QString cancelButton READ cancelButton CONSTANT)
  Q_PROPERTY(bool askingConsent READ askingConsent NOTIFY changed)
  Q_PROPERTY(QString consentTitle READ consentTitle CONSTANT)
  Q_PROPERTY(QString consentMessage READ consentMessage CONSTANT)
  Q_PROPERTY(QString consentButton READ consentButton CONSTANT)
  Q_PROPERTY(QString lastError READ lastError NOTIFY changed)
  Q_PROPERTY(QString soonTitle READ soonTitle CONSTANT)
  Q_PROPERTY(QString inspectorOffText READ inspectorOffText CONSTANT)
  Q_PROPERTY(QString inspectorMissingTitle READ inspectorMissingTitle CONSTANT)
  Q_PROPERTY(QString inspectorMissingText READ inspectorMissingText CONSTANT)
  Q_PROPERTY(QString inspectorOnText READ inspectorOnText CONSTANT)
  Q_PROPERTY(QString profileInEffectTitle READ profileInEffectTitle NOTIFY changed)
  Q_PROPERTY(QString profileInEffectSymbol READ profileInEffectSymbol NOTIFY changed)
  Q_PROPERTY(bool profileInEffect READ profileInEffect NOTIFY changed)
  // The profile line: the accent while a profile is in effect.
  Q_PROPERTY(corvane::tones::Tone profileTone READ profileTone NOTIFY changed)
  Q_PROPERTY(QString profilesNote READ profilesNote CONSTANT)
  Q_PROPERTY(QString openProfilesTitle READ openProfilesTitle CONSTANT)
  Q_PROPERTY(bool geekMode READ geekMode WRITE setGeekMode NOTIFY changed)
  Q_PROPERTY(corvane::ProcessGuardDetailModel* processGuardPanel READ processGuardPanel CONSTANT)
  Q_PROPERTY(corvane::WifiGuardDetailModel* wifiGuardPanel READ wifiGuardPanel CONSTANT)
  Q_PROPERTY(corvane::ThrottleDetailModel* throttlePanel READ throttlePanel CONSTANT)
  Q_PROPERTY(corvane::VPNKillSwitchDetailModel* killSwitchPanel READ killSwitchPanel CONSTANT)

 public:
  // The selected module's panel: the Inspector's in its three states, or none of its own.
  enum Panel {
    NoPanel,
    DataBudgetPanel,
    BlocklistPanel,
    InboundPanel,
    InspectorMissingPanel,
    InspectorOffPanel,
    InspectorOnPanel,
    ProfilesPanel,
    TerminalPanel,
    ProcessGuardPanel,
    WifiGuardPanel,
    ThrottlePanel,
    KillSwitchPanel,
  };
  Q_ENUM(Panel)

  // `profiles` names the profile in effect on the Profiles module's line; may be none.
  ModulesCatalogModel(ModuleManager* modules, FilterSettingsState* rules, SceneProfilesManager* profiles,
                      QObject* parent = nullptr);

  // The data-budget panel's line, from the traffic area once it is plugged in.
  std::function<std::optional<ModuleStatusLine>()> dataBudgetLine;
  // Whether the DNS module's helper is installed; none: it is not, and consent is asked.
  std::function<bool()> dnsHelperInstalled;
  // Installs the DNS helper after consent; gives the failure's sentence, none on success.
  std::function<std::optional<std::string>()> installDNSHelper;

  QString paneTitle() const { return QStringLiteral("Modules"); }
  QString paneSubtitle() const;
  ModuleRowsModel* rows() { return &rows_; }
  QString selectedId() const { return QString::fromUtf8(rawValue(selected_).data()); }
  // The selected module's place in the catalogue, so the list keeps it in view.
  int selectedIndex() const;
  QString detailName() const;
  QString detailSymbol() const;
  QString detailSummary() const;
  QString detailStatus() const;
  Tone detailTone() const;
  bool detailDotShown() const;
  QVariantList detailFacts() const;
  QString detailExplanation() const;
  QString detailOffNotice() const;
  QString dataBudgetFallback() const;
  // "dataBudget", "blocklist", "inspector", "profiles", "terminal", "processGuard", "wifiGuard",
  // "throttle", "killSwitch" or "" (no panel of its own here).
  QString detailPanel() const;
  Panel panel() const;
  QObject* inboundDetail() const { return inboundDetail_; }
  void setInboundDetail(QObject* detail) {
    inboundDetail_ = detail;
    Q_EMIT changed();
  }
  bool detailInstalled() const { return modules_ && modules_->isInstalled(selected_); }
  bool detailOn() const { return modules_ && modules_->isOn(selected_); }
  Tone detailSymbolTone() const { return detailOn() ? Tone::Accent : Tone::Tertiary; }
  QString detailControl() const;
  ModuleRowsModel::Control detailControlKind() const;
  QString detailButtonTitle() const;
  QString removeTitle() const;
  QString removeNote() const;
  bool confirmingRemoval() const { return confirmingRemoval_; }
  QString confirmTitle() const;
  QString confirmMessage() const;
  QString confirmButton() const { return QStringLiteral("Remove Module"); }
  QString cancelButton() const { return QStringLiteral("Cancel"); }
  bool askingConsent() const { return askingConsent_; }
  QString consentTitle() const { return QStringLiteral("Install the DNS helper?"); }
  QString consentMessage() const;
  QString consentButton() const { return QStringLiteral("Turn On and Install Helper"); }
  QString lastError() const { return lastError_; }
  QString soonTitle() const { return QStringLiteral("Soon"); }

  // The Inspector module's panel: "missing" (not installed), "off" or "on" (the Inspector's own
  // status panel, from the shell, or its status line).
  QString inspectorState() const;
  QString inspectorOffText() const {
    return QStringLiteral("Inspector is off. Nothing is captured; your setup is kept.");
  }
  QString inspectorMissingTitle() const { return QStringLiteral("Not installed"); }
  QString inspectorMissingText() const;
  // While on, where the shell gives no status panel of the Inspector.
  QString inspectorOnText() const {
    return QStringLiteral("Inspector is on. Pick the apps it inspects in the Inspector section, in Geek mode.");
  }
  // The Profiles module's panel: the profile in effect, or the custom set-up.
  QString profileInEffectTitle() const;
  QString profileInEffectSymbol() const;
  bool profileInEffect() const;
  Tone profileTone() const { return profileInEffect() ? Tone::Accent : Tone::Secondary; }
  QString profilesNote() const;
  QString openProfilesTitle() const { return QStringLiteral("Open Profiles"); }
  // The Profiles section exists in Geek mode only, so only there the panel leads to it.
  bool geekMode() const { return geekMode_; }
  void setGeekMode(bool geek);
  // The panels of the process guard and the Wi-Fi guard, shown while their module is on.
  ProcessGuardDetailModel* processGuardPanel() { return processGuardPanel_; }
  WifiGuardDetailModel* wifiGuardPanel() { return wifiGuardPanel_; }
  ThrottleDetailModel* throttlePanel() { return throttlePanel_; }
  // The VPN kill switch's panel, shown while its module is on.
  VPNKillSwitchDetailModel* killSwitchPanel() { return killSwitchPanel_; }

  Q_INVOKABLE void select(const QString& id);
  // Asks the main window for its Profiles section (openProfilesRequested).
  Q_INVOKABLE void openProfiles();
  Q_INVOKABLE void turnOn(const QString& id);
  Q_INVOKABLE void turnOff(const QString& id);
  Q_INVOKABLE void askRemoval();
  Q_INVOKABLE void confirmRemoval();
  Q_INVOKABLE void cancelRemoval();
  Q_INVOKABLE void confirmConsent();
  Q_INVOKABLE void cancelConsent();

  // The status line of one module now.
  ModuleStatusLine statusLine(ModuleID id) const;
  void refresh();

 Q_SIGNALS:
  void changed();
  void openProfilesRequested();

 private:
  QPointer<ModuleManager> modules_;
  QPointer<FilterSettingsState> rules_;
  QPointer<SceneProfilesManager> profiles_;
  ModuleRowsModel rows_;
  ProcessGuardDetailModel* processGuardPanel_ = nullptr;
  WifiGuardDetailModel* wifiGuardPanel_ = nullptr;
  ThrottleDetailModel* throttlePanel_ = nullptr;
  VPNKillSwitchDetailModel* killSwitchPanel_ = nullptr;
  ModuleID selected_ = ModuleID::trackerBlocker;
  bool confirmingRemoval_ = false;
  bool askingConsent_ = false;
  QString lastError_;
  bool geekMode_ = true;
  QPointer<QObject> inboundDetail_;
};

// The status dot's tone for QML; a line without a dot hides it, whatever this gives.
Tone dotTone(std::optional<Tone> tone);

}  // namespace corvane
