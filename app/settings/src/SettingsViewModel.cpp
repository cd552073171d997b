#include "corvane/app/settings/SettingsViewModel.hpp"

#include <algorithm>
#include <optional>

#include <QSignalBlocker>
#include <QStringList>

#include "corvane/app/settings/AboutSettingsRows.hpp"
#include "corvane/app/settings/DecisionsSettingsRows.hpp"
#include "corvane/app/settings/ModesSettingsRows.hpp"
#include "corvane/app/settings/TrafficSettingsRows.hpp"

namespace corvane {

namespace {

QString q(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

std::string_view controlName(SettingsControl control) {
  switch (control) {
    case SettingsControl::none: return "none";
    case SettingsControl::toggle: return "toggle";
    case SettingsControl::picker: return "picker";
    case SettingsControl::buttons: return "buttons";
    case SettingsControl::text: return "text";
    case SettingsControl::meter: return "meter";
  }
  return "none";
}

std::string_view paneHeading(SettingsPane pane) {
  if (pane == SettingsPane::modes) return modesPaneTitle;
  return title(pane);
}

QVariantMap cellVariant(const ModesCell& cell) {
  return {{"value", q(cell.value)},
          {"note", q(cell.note)},
          {"tone", cell.tone ? QVariant::fromValue(*cell.tone) : QVariant(-1)},
          {"ink", QVariant::fromValue(cell.tone.value_or(Tone::Primary))}};
}

// The row of `groups` whose control runs `action` (a toggle's or picker's, or one of its buttons').
const SettingsRowSpec* rowFor(const std::vector<SettingsGroupSpec>& groups, std::string_view action,
                              const SettingsButton** button) {
  for (const SettingsGroupSpec& group : groups) {
    for (const SettingsRowSpec& row : group.rows) {
      if ((row.control == SettingsControl::toggle || row.control == SettingsControl::picker) && row.action == action)
        return &row;
      for (const SettingsButton& candidate : row.buttons) {
        if (candidate.action == action) {
          *button = &candidate;
          return &row;
        }
      }
    }
  }
  return nullptr;
}

}  // namespace

QVariantMap toVariant(const SettingsRowSpec& row) {
  QVariantList buttons;
  for (const SettingsButton& button : row.buttons) {
    buttons.push_back(QVariantMap{{"action", q(button.action)},
                                  {"title", q(button.title)},
                                  {"enabled", button.enabled},
                                  {"destructive", button.destructive}});
  }
  QStringList options;
  for (const std::string& option : row.options) options.push_back(q(option));
  return {{"control", q(controlName(row.control))},
          {"controlKind", SettingsViewModel::controlFor(row.control)},
          {"action", q(row.action)},
          {"label", q(row.label)},
          {"help", q(row.help)},
          {"labelSymbol", q(row.labelSymbol)},
          {"labelTone", QVariant::fromValue(row.labelTone)},
          {"symbol", q(row.symbol)},
          {"symbolTone", QVariant::fromValue(row.symbolTone)},
          {"on", row.on},
          {"large", row.large},
          {"tint", static_cast<int>(row.tint)},
          {"pickerLabel", q(row.pickerLabel)},
          {"options", options},
          {"chosen", row.chosen},
          {"value", q(row.value)},
          {"valueTone", QVariant::fromValue(row.valueTone)},
          {"valueMedium", row.valueMedium},
          {"fill", row.fill},
          {"buttons", buttons},
          {"enabled", row.enabled},
          {"locked", row.locked}};
}

QVariantList toVariant(const std::vector<SettingsGroupSpec>& groups) {
  QVariantList out;
  for (const SettingsGroupSpec& group : groups) {
    QVariantList rows;
    for (const SettingsRowSpec& row : group.rows) rows.push_back(toVariant(row));
    out.push_back(QVariantMap{{"title", q(group.title)}, {"footer", q(group.footer)}, {"rows", rows}});
  }
  return out;
}

SettingsViewModel::SettingsViewModel(SettingsEnvironment* environment, QObject* parent)
    : QObject(parent),
      environment_(environment),
      travel_(std::make_unique<RestrictionControlModel>(&environment->filterSettings(), RestrictionMode::travel)),
      lock_(std::make_unique<RestrictionControlModel>(&environment->filterSettings(), RestrictionMode::lock)),
      terminal_(std::make_unique<TerminalMonitorModel>(
          &environment->modules(), environment->mainThread(),
          [environment = QPointer<SettingsEnvironment>(environment)](const std::string& text) {
            if (environment) environment->copyText(text);
          })),
      devices_(environment->devices()),
      dns_(environment->encryptedDNS()) {
  const auto update = [this] { refresh(); };
  connect(environment, &SettingsEnvironment::generalChanged, this, update);
  connect(environment, &SettingsEnvironment::modeChanged, this, update);
  connect(environment, &SettingsEnvironment::settingsPaneChanged, this, &SettingsViewModel::paneSwitched);
  connect(&environment->filterSettings(), &FilterSettingsState::settingsChanged, this, update);
  connect(&environment->connectionLog(), &ConnectionLog::eventsChanged, this, update);
  connect(&environment->managed(), &ManagedSettingsCenter::settingsChanged, this, update);
  connect(&environment->modules(), &ModuleManager::activationsChanged, this, update);
  if (devices_) connect(devices_, &DeviceSettingsBacking::changed, this, update);
  if (dns_) connect(dns_, &EncryptedDNSSettings::changed, this, update);
  // The Encrypted DNS pane reads whether encrypted DNS is in effect each time it is made.
  if (dns_ && environment->settingsPane() == SettingsPane::dns) {
    const QSignalBlocker quiet(dns_.data());
    dns_->check();
  }
  refresh();
}

SettingsViewModel::~SettingsViewModel() { *alive_ = false; }

QVariantList SettingsViewModel::rail() const { return rail_; }

SettingsViewModel::ControlKind SettingsViewModel::controlFor(SettingsControl control) {
  switch (control) {
    case SettingsControl::none: return NoControl;
    case SettingsControl::toggle: return ToggleControl;
    case SettingsControl::picker: return PickerControl;
    case SettingsControl::buttons: return ButtonsControl;
    case SettingsControl::text: return TextControl;
    case SettingsControl::meter: return MeterControl;
  }
  return NoControl;
}

SettingsViewModel::PaneView SettingsViewModel::viewFor(SettingsPane pane) {
  switch (pane) {
    case SettingsPane::general: return GeneralPane;
    case SettingsPane::decisions: return DecisionsPane;
    case SettingsPane::modes: return ModesPane;
    case SettingsPane::devices: return DevicesPane;
    case SettingsPane::traffic: return TrafficPane;
    case SettingsPane::modules: return ModulesPane;
    case SettingsPane::dns: return DnsPane;
    case SettingsPane::updates: return UpdatesPane;
    case SettingsPane::about: return AboutPane;
  }
  return AboutPane;
}

SettingsViewModel::PaneView SettingsViewModel::paneView() const {
  return environment_ ? viewFor(environment_->settingsPane()) : AboutPane;
}
int SettingsViewModel::railIndex() const {
  if (!environment_) return -1;
  const auto at = std::find(allSettingsPanes.begin(), allSettingsPanes.end(), environment_->settingsPane());
  return at == allSettingsPanes.end() ? -1 : static_cast<int>(at - allSettingsPanes.begin());
}
bool SettingsViewModel::paneFillsWidth() const { return environment_ && fillsWidth(environment_->settingsPane()); }

QString SettingsViewModel::pane() const { return environment_ ? q(rawValue(environment_->settingsPane())) : QString(); }

QString SettingsViewModel::uninstallTitle() const { return q(uninstallConfirmTitle); }
QString SettingsViewModel::uninstallMessage() const { return q(uninstallConfirmMessage); }
QString SettingsViewModel::uninstallButton() const { return q(uninstallConfirmButton); }
QString SettingsViewModel::modesFooter() const { return q(corvane::modesFooter); }
QString SettingsViewModel::modesCaption() const { return q(modesTableCaption); }
QString SettingsViewModel::modulesNote() const { return q(corvane::modulesNote); }
QString SettingsViewModel::noUpdaterText() const { return q(corvane::noUpdaterText); }

QVariantList SettingsViewModel::modeRows() const {
  QVariantList rows;
  for (const ModeRowSpec& row : corvane::modeRows()) {
    rows.push_back(QVariantMap{{"isLock", row.isLock},
                               {"symbol", q(row.symbol)},
                               {"tone", QVariant::fromValue(row.tone)},
                               {"name", q(row.name)},
                               {"help", q(row.help)}});
  }
  return rows;
}

GeneralInputs SettingsViewModel::generalInputs() const {
  GeneralInputs inputs = environment_ ? environment_->generalInputs() : GeneralInputs{};
  inputs.uninstalling = uninstalling_;
  inputs.uninstallError = uninstallError_;
  return inputs;
}

void SettingsViewModel::showGroups(const QVariantList& groups, KeyedMapRows& into,
                                   std::map<QString, KeyedMapRows*>& rowLists) {
  static const QList<QByteArray> rowRoles{
      "key",    "control",    "controlKind", "action", "label",   "help",        "labelSymbol", "labelTone",
      "symbol", "symbolTone", "on",          "large",  "tint",    "pickerLabel", "options",     "chosen",
      "value",  "valueTone",  "valueMedium", "fill",   "buttons", "enabled",     "locked"};
  std::vector<QVariantMap> shown;
  std::map<QString, KeyedMapRows*> lists;
  for (const QVariant& value : groups) {
    QVariantMap group = value.toMap();
    std::vector<QVariantMap> rowMaps;
    for (const QVariant& row : group.value("rows").toList()) {
      QVariantMap map = row.toMap();
      // A row without a label of its own (a lone button) is known by its action.
      const QString label = map.value("label").toString();
      map.insert("key", label.isEmpty() ? QStringLiteral("action:") + map.value("action").toString() : label);
      rowMaps.push_back(std::move(map));
    }
    // A group is known by its title; an untitled one (a pane can have several) by its first row.
    QString key = group.value("title").toString();
    if (key.isEmpty())
      key = QStringLiteral("rows:") + (rowMaps.empty() ? QString() : rowMaps.front().value("key").toString());
    while (lists.contains(key)) key += QLatin1Char('+');
    KeyedMapRows*& rows = rowLists[key];
    if (!rows) rows = new KeyedMapRows(rowRoles, this);
    rows->setRows(std::move(rowMaps));
    lists[key] = rows;
    group.insert("key", key);
    group.insert("rows", QVariant::fromValue(static_cast<QObject*>(rows)));
    shown.push_back(std::move(group));
  }
  into.setRows(std::move(shown));
  // A group that left goes once its delegate has let go of its rows.
  for (const auto& [key, rows] : rowLists) {
    if (!lists.contains(key)) rows->deleteLater();
  }
  rowLists = std::move(lists);
}

void SettingsViewModel::paneSwitched() {
  // A pane shown again starts afresh: no open confirmation, no error of an earlier attempt.
  confirmingUninstall_ = false;
  uninstallError_.reset();
  // The reader starts before the pane is made, so the pane is made once, saying it checks; its
  // signal would redraw the old pane with these rows.
  if (dns_ && environment_ && environment_->settingsPane() == SettingsPane::dns) {
    const QSignalBlocker quiet(dns_.data());
    dns_->check();
  }
  // The new pane is made from the new rows; the old one is not given them first.
  refresh(false);
  Q_EMIT paneReplaced();
  Q_EMIT changed();
}

void SettingsViewModel::refresh(bool notify) {
  if (!environment_) return;
  SettingsEnvironment& env = *environment_;
  const SettingsPane shown = env.settingsPane();
  const FilterSettings& settings = env.filterSettings().settings();
  const ManagedSettings& managed = env.managed().settings();
  const bool geek = env.isGeekMode();
  const GeneralInputs general = generalInputs();

  QVariantList rail;
  for (SettingsPane pane : allSettingsPanes) {
    std::optional<Tone> badge;
    if (pane == SettingsPane::general && general.status != ProtectionState::protected_) badge = Tone::Amber;
    if (pane == SettingsPane::modes) {
      if (settings.networkLock) {
        badge = Tone::Red;
      } else if (settings.travelMode) {
        badge = Tone::Amber;
      }
    }
    rail.push_back(QVariantMap{{"raw", q(rawValue(pane))},
                               {"title", q(title(pane))},
                               {"symbol", q(symbolName(pane))},
                               {"badge", badge ? QVariant::fromValue(*badge) : QVariant(-1)},
                               {"badgeFill", QVariant::fromValue(badge.value_or(Tone::Clear))}});
  }

  std::vector<SettingsGroupSpec> groups;
  // Rows drawn outside the groups (the simple mode's "Ask me" switch), which act all the same.
  std::vector<SettingsGroupSpec> otherRows;
  QVariantList tiles;
  QVariantList verdictSwitch;
  QString outcome;
  bool outcomeAmber = false;
  bool verdictEnabled = true;
  bool verdictLocked = false;
  QString caption;
  switch (shown) {
    case SettingsPane::general: groups = generalGroups(general); break;
    case SettingsPane::decisions: {
      const DecisionsLayout layout = decisionsLayout({.settings = settings,
                                                      .restricted = env.filterSettings().isNetworkRestricted(),
                                                      .verdictForced = managed.defaultVerdict.has_value(),
                                                      .lockSettings = managed.lockSettings,
                                                      .geek = geek});
      groups = layout.groups;
      for (const VerdictTile& tile : layout.tiles) {
        tiles.push_back(
            QVariantMap{{"verdict", static_cast<int>(tile.verdict)},
                        {"name", q(tile.name)},
                        {"description", q(tile.description)},
                        {"selected", tile.selected},
                        {"bar", tile.bar ? static_cast<int>(*tile.bar) : -1},
                        {"barFill", QVariant::fromValue(tile.bar.value_or(Tone::PlateHairline))},
                        {"fill", QVariant::fromValue(tile.selected ? Tone::Raised : Tone::Surface)},
                        {"outline", QVariant::fromValue(tile.selected ? Tone::PlateHairline : Tone::Hairline)}});
      }
      verdictSwitch = toVariant(layout.verdictSwitch);
      otherRows = layout.verdictSwitch;
      outcome = q(layout.outcome);
      outcomeAmber = layout.outcomeAmber;
      verdictEnabled = layout.verdictEnabled;
      verdictLocked = layout.verdictLocked;
      caption = q(layout.verdictCaption);
      break;
    }
    case SettingsPane::devices:
      groups = deviceGroups({.state = devices_ ? std::optional(devices_->state()) : std::nullopt,
                             .lockSettings = managed.lockSettings,
                             .geek = geek});
      break;
    case SettingsPane::traffic:
      groups = trafficGroups({.measureTraffic = settings.measureTraffic,
                              .lockSettings = managed.lockSettings,
                              .count = env.connectionLog().events().size(),
                              .capacity = env.connectionLog().capacity()});
      break;
    case SettingsPane::dns:
      groups = encryptedDNSGroups(dns_ ? dns_->inputs() : EncryptedDNSInputs{.available = false});
      break;
    case SettingsPane::about: groups = aboutGroups(env.shortVersion(), env.buildVersion()); break;
    case SettingsPane::modes:
    case SettingsPane::modules:
    case SettingsPane::updates: break;
  }

  QVariantList header;
  QVariantList table;
  const ModesTable modes = corvane::modesTable(settings);
  for (const ModesCell& cell : modes.header) header.push_back(cellVariant(cell));
  for (const ModesTableRow& row : modes.rows) {
    QVariantList cells;
    for (const ModesCell& cell : row.cells) cells.push_back(cellVariant(cell));
    // The row's label heads it as a cell of its own, in the text colour.
    table.push_back(QVariantMap{
        {"label", q(row.label)}, {"labelCell", cellVariant(ModesCell{.value = row.label})}, {"cells", cells}});
  }

  const QVariantList groupList = toVariant(groups);
  const QString counter = q(modulesCounterText(env.modules().activations().enabled));
  const QString heading = q(paneHeading(shown));
  const bool rowsDiffer = groupList != groups_ || verdictSwitch != verdictSwitch_;
  const bool differs = rail != rail_ || heading != paneTitle_ || tiles != verdictTiles_ || outcome != outcome_ ||
                       outcomeAmber != outcomeAmber_ || verdictEnabled != verdictEnabled_ ||
                       verdictLocked != verdictLocked_ || caption != verdictCaption_ || header != modesHeader_ ||
                       table != modesTable_ || static_cast<int>(modes.active) != activeColumn_ ||
                       counter != modulesCounter_ || managed.lockSettings != settingsLocked_;
  if (rowsDiffer) {
    showGroups(groupList, groupRows_, rowLists_);
    showGroups(verdictSwitch, verdictSwitchRows_, verdictSwitchLists_);
    groups_ = groupList;
    verdictSwitch_ = verdictSwitch;
    specs_ = std::move(groups);
    specs_.insert(specs_.end(), otherRows.begin(), otherRows.end());
  }
  if (notify && rowsDiffer) Q_EMIT groupsChanged();
  if (!differs) return;
  const bool railDiffers = rail != rail_;
  const bool tilesDiffer = tiles != verdictTiles_;
  const bool modesDiffer = header != modesHeader_ || table != modesTable_;
  rail_ = rail;
  paneTitle_ = heading;
  verdictTiles_ = tiles;
  outcome_ = outcome;
  outcomeAmber_ = outcomeAmber;
  verdictEnabled_ = verdictEnabled;
  verdictLocked_ = verdictLocked;
  verdictCaption_ = caption;
  modesHeader_ = header;
  modesTable_ = table;
  activeColumn_ = static_cast<int>(modes.active);
  modulesCounter_ = counter;
  settingsLocked_ = managed.lockSettings;
  if (!notify) return;
  if (railDiffers) Q_EMIT railChanged();
  if (tilesDiffer) Q_EMIT verdictTilesChanged();
  if (modesDiffer) Q_EMIT modesTableChanged();
  Q_EMIT changed();
}

void SettingsViewModel::select(const QString& raw) {
  if (!environment_) return;
  const auto pane = settingsPaneFromRaw(raw.toStdString());
  if (!pane || *pane == environment_->settingsPane()) return;
  environment_->setSettingsPane(*pane);
}

void SettingsViewModel::act(const QString& actionText, const QVariant& value) {
  if (!environment_) return;
  SettingsEnvironment& env = *environment_;
  FilterSettingsState& rules = env.filterSettings();
  const std::string action = actionText.toStdString();

  if (env.settingsPane() == SettingsPane::decisions && action == DecisionsActions::verdict) {
    const int index = value.toInt();
    if (!verdictEnabled_ || verdictLocked_ || index < 0 || index >= static_cast<int>(std::size(verdictTileOrder)))
      return;
    rules.updateSettings(withDefaultVerdict(rules.settings(), verdictTileOrder[index]));
    return;
  }

  // Every other action belongs to a control of the pane shown, which must be usable now.
  const SettingsButton* button = nullptr;
  const SettingsRowSpec* row = rowFor(specs_, action, &button);
  if (!row || row->locked) return;
  if (button ? !button->enabled : !row->enabled) return;
  const bool on = value.toBool();
  const int index = value.toInt();
  const auto option = [&](auto& options) -> std::optional<std::size_t> {
    if (index < 0 || index >= static_cast<int>(std::size(options))) return std::nullopt;
    return static_cast<std::size_t>(index);
  };

  if (action.starts_with("open:")) {
    env.openAddress(action.substr(5));
  } else if (action == GeneralActions::protection) {
    env.setProtection(on);
  } else if (action == GeneralActions::openSetupGuide) {
    env.openSetupGuide();
  } else if (action == GeneralActions::launchAtLogin) {
    env.setLaunchAtLogin(on);
  } else if (action == GeneralActions::crashResponse) {
    if (const auto at = option(crashResponseOrder)) env.chooseCrashResponse(crashResponseOrder[*at]);
  } else if (action == GeneralActions::createReport) {
    env.createReport();
  } else if (action == GeneralActions::mode) {
    if (index == 0 || index == 1) env.setGeekMode(index == 1);
  } else if (action == GeneralActions::style) {
    if (index == 0 || index == 1) env.setGlowStyle(index == 1);
  } else if (action == GeneralActions::uninstall) {
    if (!confirmingUninstall_) {
      confirmingUninstall_ = true;
      Q_EMIT changed();
    }
  } else if (action == DecisionsActions::askNewApps) {
    rules.updateSettings(withDefaultVerdict(rules.settings(), on ? Verdict::ask : Verdict::allow));
  } else if (action == DecisionsActions::allowSystemServices) {
    rules.setAllowSystemPrograms(on);
  } else if (action == DecisionsActions::answerPromptsFromCLI) {
    rules.setAnswerPromptsFromCLI(on);
  } else if (action == DecisionsActions::inspectorFromCLI) {
    rules.setInspectorFromCLI(on);
  } else if (action == DecisionsActions::promptTimeout) {
    if (const auto at = option(promptTimeoutOptions)) rules.setPromptTimeout(promptTimeoutOptions[*at]);
  } else if (action == DecisionsActions::reAskInterval) {
    if (const auto at = option(reAskIntervalOptions)) rules.setReAskInterval(reAskIntervalOptions[*at]);
  } else if (action == DecisionsActions::preferExactHost) {
    rules.setPreferExactHost(on);
  } else if (action == TrafficActions::measureTraffic) {
    rules.setMeasureTraffic(on);
  } else if (action == TrafficActions::clearLog) {
    env.connectionLog().clear();
  } else if (action == DeviceActions::openNotificationSettings) {
    env.openNotificationSettings();
  } else if (devices_ && action == DeviceActions::monitoring) {
    devices_->setMonitoring(on);
  } else if (devices_ && action == DeviceActions::notifyCamera) {
    devices_->setNotifyCamera(on);
  } else if (devices_ && action == DeviceActions::notifyMicrophone) {
    devices_->setNotifyMicrophone(on);
  } else if (devices_ && action == DeviceActions::clearHistory) {
    devices_->clearHistory();
  } else if (dns_ && action == EncryptedDNSActions::resolver) {
    dns_->chooseResolver(index);
  } else if (dns_ && action == EncryptedDNSActions::check) {
    dns_->check();
  } else if (dns_ && action == EncryptedDNSActions::install) {
    dns_->install();
  } else if (dns_ && action == EncryptedDNSActions::remove) {
    dns_->remove();
  }
  refresh();
}

void SettingsViewModel::confirmUninstall() {
  if (!environment_ || !confirmingUninstall_ || uninstalling_) return;
  confirmingUninstall_ = false;
  uninstalling_ = true;
  refresh();
  Q_EMIT changed();
  environment_->uninstall([this, alive = alive_](std::optional<std::string> error) {
    if (!*alive) return;
    uninstalling_ = false;
    uninstallError_ = std::move(error);
    refresh();
  });
}

void SettingsViewModel::cancelUninstall() {
  if (!confirmingUninstall_) return;
  confirmingUninstall_ = false;
  Q_EMIT changed();
}

void SettingsViewModel::startupShown() {
  if (environment_) environment_->refreshLaunchAtLogin();
}

}  // namespace corvane
