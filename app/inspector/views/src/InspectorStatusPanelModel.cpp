#include "corvane/app/inspector/views/InspectorStatusPanelModel.hpp"

#include "corvane/app/inspector/data/InspectorSetupLogic.hpp"
#include "corvane/app/inspector/views/InspectorStatusTexts.hpp"
#include "corvane/shared/ruletools/DisplayWording.hpp"

namespace corvane {
namespace {

QString q(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

InspectorStatusPanelModel::InspectorStatusPanelModel(InspectorViewsEnvironment* environment, QObject* parent)
    : QObject(parent),
      environment_(environment),
      programs_(std::make_unique<KeyedMapRows>(QList<QByteArray>{"key", "name", "description", "iconPath"})) {
  connect(environment_, &InspectorViewsEnvironment::inspectorSettingsChanged, this,
          &InspectorStatusPanelModel::refresh);
  connect(&environment_->inspectorStore(), &InspectorStore::caChanged, this, &InspectorStatusPanelModel::refresh);
  connect(&environment_->connectionLog(), &ConnectionLog::eventsChanged, this, &InspectorStatusPanelModel::refresh);
  refresh();
}

InspectorStatusPanelModel::~InspectorStatusPanelModel() = default;

InspectorSettings InspectorStatusPanelModel::settings() const { return environment_->inspectorSettings(); }

void InspectorStatusPanelModel::refresh() {
  if (!environment_) return;
  shown_ = settings();
  std::vector<QVariantMap> rows;
  for (const AppMatcher& matcher : shown_.apps) {
    const std::optional<AppIdentity> latest = environment_->latestEvent(matcher);
    QString iconPath;
    if (const auto* path = matcher.as<AppMatcher::Path>()) {
      iconPath = q(path->path);
    } else if (latest) {
      iconPath = q(latest->path);
    }
    rows.push_back(
        {{"key", InspectorSetupSheetModel::candidateKey(matcher)},
         {"name", q(latest ? displayNameFromPath(*latest, environment_->programEntries()) : displayName(matcher))},
         {"description", q(InspectorSetupLogic::subtitle(matcher))},
         {"iconPath", iconPath}});
  }
  programs_->setRows(std::move(rows));
  Q_EMIT changed();
}

QString InspectorStatusPanelModel::headerText() const {
  return QStringLiteral(
      "See every request and response the apps you pick send, HTTPS included. Only the apps you pick, only on "
      "this computer.");
}

bool InspectorStatusPanelModel::active() const { return environment_ && environment_->isInspectorActive(); }

QString InspectorStatusPanelModel::headline() const {
  return q(InspectorStatusTexts::headline(active(), shown_.apps.size()));
}

QString InspectorStatusPanelModel::summary() const {
  if (!environment_) return {};
  const std::vector<std::string> names =
      shown_.apps.empty() ? std::vector<std::string>{} : environment_->inspectorAppChoices();
  return q(InspectorStatusTexts::summary(names, active()));
}

QVariantList InspectorStatusPanelModel::facts() const {
  if (!environment_) return {};
  const auto fact = [](const char* label, const std::string& value) {
    return QVariantMap{{"label", QString::fromUtf8(label)}, {"value", q(value)}};
  };
  return {fact("Ports", InspectorSetupLogic::portsText(shown_.ports)),
          fact("HTTPS", InspectorStatusTexts::httpsFact(shown_.decryptTLS)),
          fact("Certificate", InspectorStatusTexts::certificateFact(environment_->inspectorStore().ca())),
          fact("Never opened", InspectorStatusTexts::neverOpenedFact(shown_))};
}

QString InspectorStatusPanelModel::setupTitle() const {
  return shown_.apps.empty() ? QStringLiteral("Set Up...") : QStringLiteral("Change Setup...");
}

InspectorStatusPanelModel::ThirdButton InspectorStatusPanelModel::thirdButton() const {
  if (active()) return StopButton;
  if (!shown_.apps.empty()) return StartButton;
  return NoThirdButton;
}

QString InspectorStatusPanelModel::thirdTitle() const {
  switch (thirdButton()) {
    case StopButton: return QStringLiteral("Stop Capturing");
    case StartButton: return QStringLiteral("Start Capturing");
    case NoThirdButton: return {};
  }
  return {};
}

void InspectorStatusPanelModel::pressThird() {
  switch (thirdButton()) {
    case StopButton: stopCapturing(); break;
    case StartButton: startCapturing(); break;
    case NoThirdButton: break;
  }
}

QString InspectorStatusPanelModel::terminalNote() const {
  return QStringLiteral(
      "Prints each exchange as it finishes. Data stays in memory in the filter, nothing is written to disk or sent "
      "to Quillot.");
}

void InspectorStatusPanelModel::appeared() {
  if (environment_) environment_->inspectorStore().refreshCA();
}

void InspectorStatusPanelModel::openInspector() {
  if (environment_) environment_->openInspectorWindow();
}

void InspectorStatusPanelModel::openSetup() {
  if (!environment_ || setupSheet_) return;
  setupSheet_ = std::make_unique<InspectorSetupSheetModel>(environment_.data());
  connect(setupSheet_.get(), &InspectorSetupSheetModel::finished, this, &InspectorStatusPanelModel::closeSetup);
  Q_EMIT setupSheetChanged();
}

void InspectorStatusPanelModel::closeSetup() {
  if (!setupSheet_) return;
  // The sheet's view may still be drawing it: it goes once the view has let go.
  setupSheet_.release()->deleteLater();
  Q_EMIT setupSheetChanged();
}

void InspectorStatusPanelModel::startCapturing() {
  if (!environment_ || active() || shown_.apps.empty()) return;
  InspectorSettings resumed = shown_;
  resumed.enabled = true;
  if (environment_->applyInspector(resumed)) environment_->enableInspectorModule();
}

void InspectorStatusPanelModel::stopCapturing() {
  if (!environment_) return;
  InspectorSettings stopped = settings();
  stopped.enabled = false;
  environment_->applyInspector(stopped);
}

}  // namespace corvane
