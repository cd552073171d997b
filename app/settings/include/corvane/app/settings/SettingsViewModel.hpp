#pragma once
// The Settings section's view model: the pane rail (its rows, the selected pane, the badges of
// General and Travel and Lock) and what the selected pane shows, from the pure pane rows, with
// one entry point for every control's action. The selection is the application's (the
// environment's), so any part of the application can open the settings at a pane. Main thread.

#include <QObject>
#include <QString>
#include <QVariantList>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include <QtQml/qqmlregistration.h>

#include "corvane/app/kit/KeyedListModel.hpp"
#include "corvane/app/kit/Tone.hpp"
#include "corvane/app/rules/RestrictionControlModel.hpp"
#include "corvane/app/settings/SettingsEnvironment.hpp"
#include "corvane/app/settings/SettingsRows.hpp"
#include "corvane/app/settings/TerminalMonitorModel.hpp"

namespace corvane {

// A row or group as the views read it (keys named after SettingsRowSpec's fields).
QVariantMap toVariant(const SettingsRowSpec& row);
QVariantList toVariant(const std::vector<SettingsGroupSpec>& groups);

class SettingsViewModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Made by the main window.")
  Q_PROPERTY(QVariantList rail READ rail NOTIFY railChanged)
  Q_PROPERTY(QString pane READ pane NOTIFY changed)
  // The pane shown, by name (`SettingsViewModel.ModulesPane`), and whether it takes the whole width.
  Q_PROPERTY(PaneView paneView READ paneView NOTIFY changed)
  Q_PROPERTY(bool paneFillsWidth READ paneFillsWidth NOTIFY changed)
  // The rail's row of the pane shown.
  Q_PROPERTY(int railIndex READ railIndex NOTIFY changed)
  Q_PROPERTY(QString paneTitle READ paneTitle NOTIFY changed)
  Q_PROPERTY(QString railLabel READ railLabel CONSTANT)
  // The pane's groups {key, title, footer, rows}, keyed by title (an untitled group by its first
  // row); rows: a list of its own of the
  // row maps (toVariant) keyed by label. A live figure or a switch changes its own row, so an open
  // picker or a focused control elsewhere in the pane stays as it is.
  Q_PROPERTY(corvane::KeyedListModel* groups READ groups CONSTANT)
  Q_PROPERTY(QString managedCaption READ managedCaption CONSTANT)
  // General.
  Q_PROPERTY(bool confirmingUninstall READ confirmingUninstall NOTIFY changed)
  Q_PROPERTY(QString uninstallTitle READ uninstallTitle CONSTANT)
  Q_PROPERTY(QString uninstallMessage READ uninstallMessage CONSTANT)
  Q_PROPERTY(QString uninstallButton READ uninstallButton CONSTANT)
  Q_PROPERTY(QString cancelButton READ cancelButton CONSTANT)
  // Decisions.
  Q_PROPERTY(QString verdictCaption READ verdictCaption NOTIFY changed)
  Q_PROPERTY(QVariantList verdictTiles READ verdictTiles NOTIFY verdictTilesChanged)
  Q_PROPERTY(corvane::KeyedListModel* verdictSwitch READ verdictSwitch CONSTANT)
  Q_PROPERTY(bool verdictEnabled READ verdictEnabled NOTIFY changed)
  Q_PROPERTY(bool verdictLocked READ verdictLocked NOTIFY changed)
  Q_PROPERTY(QString outcome READ outcome NOTIFY changed)
  Q_PROPERTY(bool outcomeAmber READ outcomeAmber NOTIFY changed)
  // The outcome plate's edge: amber when the outcome warns.
  Q_PROPERTY(corvane::tones::Tone outcomeEdgeTone READ outcomeEdgeTone NOTIFY changed)
  // Travel and Lock.
  Q_PROPERTY(QVariantList modeRows READ modeRows CONSTANT)
  Q_PROPERTY(QString modesFooter READ modesFooter CONSTANT)
  Q_PROPERTY(QString modesCaption READ modesCaption CONSTANT)
  Q_PROPERTY(QVariantList modesHeader READ modesHeader NOTIFY modesTableChanged)
  Q_PROPERTY(QVariantList modesTable READ modesTable NOTIFY modesTableChanged)
  Q_PROPERTY(int activeColumn READ activeColumn NOTIFY changed)
  Q_PROPERTY(corvane::RestrictionControlModel* travelControl READ travelControl CONSTANT)
  Q_PROPERTY(corvane::RestrictionControlModel* lockControl READ lockControl CONSTANT)
  // Modules.
  Q_PROPERTY(QString modulesCounter READ modulesCounter NOTIFY changed)
  Q_PROPERTY(QString modulesNote READ modulesNote CONSTANT)
  Q_PROPERTY(bool settingsLocked READ settingsLocked NOTIFY changed)
  // The terminal monitor module's panel, for the module catalogue.
  Q_PROPERTY(corvane::TerminalMonitorModel* terminalMonitor READ terminalMonitor CONSTANT)
  // Updates without an updater.
  Q_PROPERTY(QString noUpdaterText READ noUpdaterText CONSTANT)

 public:
  // The panes in SettingsPane's order.
  enum PaneView {
    GeneralPane,
    DecisionsPane,
    ModesPane,
    DevicesPane,
    TrafficPane,
    ModulesPane,
    DnsPane,
    UpdatesPane,
    AboutPane,
  };
  Q_ENUM(PaneView)
  // A row's trailing control (`SettingsViewModel.PickerControl`), in SettingsControl's order.
  enum ControlKind { NoControl, ToggleControl, PickerControl, ButtonsControl, TextControl, MeterControl };
  Q_ENUM(ControlKind)
  static ControlKind controlFor(SettingsControl control);
  static PaneView viewFor(SettingsPane pane);
  // The module catalogue's two columns need the whole width; other panes read best narrower.
  static bool fillsWidth(SettingsPane pane) { return pane == SettingsPane::modules; }

  explicit SettingsViewModel(SettingsEnvironment* environment, QObject* parent = nullptr);
  ~SettingsViewModel() override;

  QVariantList rail() const;
  QString pane() const;
  PaneView paneView() const;
  bool paneFillsWidth() const;
  int railIndex() const;
  QString paneTitle() const { return paneTitle_; }
  QString railLabel() const { return QStringLiteral("Settings sections"); }
  KeyedListModel* groups() { return &groupRows_; }
  QString managedCaption() const { return QString::fromUtf8(corvane::managedCaption); }
  bool confirmingUninstall() const { return confirmingUninstall_; }
  QString uninstallTitle() const;
  QString uninstallMessage() const;
  QString uninstallButton() const;
  QString cancelButton() const { return QStringLiteral("Cancel"); }
  QString verdictCaption() const { return verdictCaption_; }
  QVariantList verdictTiles() const { return verdictTiles_; }
  KeyedListModel* verdictSwitch() { return &verdictSwitchRows_; }
  bool verdictEnabled() const { return verdictEnabled_; }
  bool verdictLocked() const { return verdictLocked_; }
  QString outcome() const { return outcome_; }
  bool outcomeAmber() const { return outcomeAmber_; }
  Tone outcomeEdgeTone() const { return outcomeAmber() ? Tone::AmberMark : Tone::Clear; }
  QVariantList modeRows() const;
  QString modesFooter() const;
  QString modesCaption() const;
  QVariantList modesHeader() const { return modesHeader_; }
  QVariantList modesTable() const { return modesTable_; }
  int activeColumn() const { return activeColumn_; }
  RestrictionControlModel* travelControl() const { return travel_.get(); }
  RestrictionControlModel* lockControl() const { return lock_.get(); }
  QString modulesCounter() const { return modulesCounter_; }
  QString modulesNote() const;
  bool settingsLocked() const { return settingsLocked_; }
  QString noUpdaterText() const;
  TerminalMonitorModel* terminalMonitor() const { return terminal_.get(); }

  // Selects the pane with this raw value; an unknown one, or the pane shown, changes nothing.
  Q_INVOKABLE void select(const QString& raw);
  // A control of the pane shown ran: its action with the switch's new value or the option's index.
  Q_INVOKABLE void act(const QString& action, const QVariant& value = {});
  Q_INVOKABLE void confirmUninstall();
  Q_INVOKABLE void cancelUninstall();
  // The Startup group came on screen.
  Q_INVOKABLE void startupShown();

  // The General pane's inputs with its view state, as drawn now.
  GeneralInputs generalInputs() const;
  // Recomputes the pane shown; signals only what differs (with `notify`).
  void refresh(bool notify = true);

 Q_SIGNALS:
  void changed();
  // The rows of the pane shown changed (only on a real change; the keyed lists tell which).
  void groupsChanged();
  // Another pane is shown: its view is made anew.
  void paneReplaced();
  // The lists the panes repeat items over have their own signals, sent only when they change:
  // a repeater given the list again makes every item again.
  // The rail's rows (the selected pane is `pane`, so a switch keeps the rows).
  void railChanged();
  void verdictTilesChanged();
  void modesTableChanged();

 private:
  void paneSwitched();
  // `groups` (toVariant's form) into `into`, each group's rows a keyed list of `rowLists`.
  void showGroups(const QVariantList& groups, KeyedMapRows& into, std::map<QString, KeyedMapRows*>& rowLists);

  QPointer<SettingsEnvironment> environment_;
  std::unique_ptr<RestrictionControlModel> travel_;
  std::unique_ptr<RestrictionControlModel> lock_;
  std::unique_ptr<TerminalMonitorModel> terminal_;
  QPointer<DeviceSettingsBacking> devices_;
  QPointer<EncryptedDNSSettings> dns_;
  bool confirmingUninstall_ = false;
  bool uninstalling_ = false;
  std::optional<std::string> uninstallError_;
  // Guards the uninstall's completion against a model gone before it.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

  QVariantList rail_;
  QString paneTitle_;
  QVariantList groups_;
  KeyedMapRows groupRows_{{"key", "title", "footer", "rows"}};
  // Each shown group's rows, by the group's key; children of this model.
  std::map<QString, KeyedMapRows*> rowLists_;
  KeyedMapRows verdictSwitchRows_{{"key", "title", "footer", "rows"}};
  std::map<QString, KeyedMapRows*> verdictSwitchLists_;
  // The rows drawn now, which say whether a control may act.
  std::vector<SettingsGroupSpec> specs_;
  QString verdictCaption_;
  QVariantList verdictTiles_;
  QVariantList verdictSwitch_;
  bool verdictEnabled_ = true;
  bool verdictLocked_ = false;
  QString outcome_;
  bool outcomeAmber_ = false;
  QVariantList modesHeader_;
  QVariantList modesTable_;
  int activeColumn_ = 0;
  QString modulesCounter_;
  bool settingsLocked_ = false;
};

}  // namespace corvane
