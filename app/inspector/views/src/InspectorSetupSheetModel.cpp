#include "corvane/app/inspector/views/InspectorSetupSheetModel.hpp"

#include <algorithm>
#include <fstream>
#include <utility>

#include "corvane/app/inspector/data/InspectorRawPorts.hpp"
#include "corvane/app/inspector/views/InspectorStatusTexts.hpp"
#include "corvane/platform/helpers/AtomicFile.hpp"
#include "corvane/shared/inspector/SessionText.hpp"
#include "corvane/shared/rules/PromptRule.hpp"

namespace corvane {
namespace {

QString q(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }
std::string s(const QString& text) { return text.toStdString(); }

struct StepWords {
  const char* title;
  const char* subtitle;
};

constexpr StepWords stepWords[] = {
    {"Pick the apps to watch",
     "Nothing else is touched. Every other app keeps talking straight to the internet, as before."},
    {"Trust the Corvane certificate",
     "To read HTTPS, Inspector signs a certificate for each server on the fly. This computer asks for an "
     "administrator's password once to trust it."},
    {"Never open these",
     "Traffic to these servers passes through sealed, even from watched apps. Inspector only shows the server "
     "name and size."},
};

// The interpreter a "#!" line names, when the file starts with one.
std::optional<std::string> scriptInterpreter(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return std::nullopt;
  char start[2] = {};
  if (!file.read(start, 2) || start[0] != '#' || start[1] != '!') return std::nullopt;
  std::string line;
  std::getline(file, line);
  if (line.size() > 200) line.resize(200);
  const auto first = line.find_first_not_of(" \t");
  if (first == std::string::npos) return std::string();
  const auto end = line.find_first_of(" \t\r", first);
  return line.substr(first, end == std::string::npos ? std::string::npos : end - first);
}

}  // namespace

InspectorSetupSheetModel::InspectorSetupSheetModel(InspectorViewsEnvironment* environment, QObject* parent)
    : QObject(parent),
      environment_(environment),
      candidates_(std::make_unique<KeyedMapRows>(
          QList<QByteArray>{"key", "title", "subtitle", "iconPath", "chosen", "boxFill", "boxOutline"})),
      hostRows_(std::make_unique<KeyedMapRows>(QList<QByteArray>{"key", "text", "caption", "removeLabel"})),
      rawChips_(std::make_unique<KeyedMapRows>(
          QList<QByteArray>{"key", "port", "label", "on", "fill", "outline", "ink", "help"})),
      storeRows_(std::make_unique<KeyedMapRows>(QList<QByteArray>{"key", "title", "detail", "line", "tone"})),
      categoryRows_(std::make_unique<KeyedMapRows>(QList<QByteArray>{"key", "label", "caption"})) {
  // First of the receivers of `changed`, so a view reads the lists as they now are.
  connect(this, &InspectorSetupSheetModel::changed, this, &InspectorSetupSheetModel::rebuildLists);
  draft_.load(environment_->inspectorSettings());
  InspectorStore& store = environment_->inspectorStore();
  lastTrust_ = store.ca() ? store.ca()->isTrusted : std::nullopt;
  connect(&store, &InspectorStore::caChanged, this, &InspectorSetupSheetModel::caMoved);
  connect(&environment_->connectionLog(), &ConnectionLog::eventsChanged, this, &InspectorSetupSheetModel::refresh);
  store.refreshCA();
  refresh();
}

void InspectorSetupSheetModel::caMoved() {
  if (!environment_) return;
  InspectorStore& store = environment_->inspectorStore();
  const auto& ca = store.ca();
  // A report in hand ends the asking; one dropped (another root, the system's store moved) is
  // read again, once.
  if (store.trustReport()) reportAsked_.reset();
  if (ca && ca->certificate && !ca->certificate->empty() && !store.trustReport() && !store.caBusy()) {
    std::pair<std::vector<std::uint8_t>, bool> asked{*ca->certificate, ca->isTrusted == true};
    if (reportAsked_ != asked) {
      reportAsked_ = std::move(asked);
      store.refreshTrustReport();
    }
  }
  const std::optional<bool> now = ca ? ca->isTrusted : std::nullopt;
  draft_.trustChanged(lastTrust_, now);
  lastTrust_ = now;
  refresh();
}

void InspectorSetupSheetModel::refresh() {
  if (!environment_) return;
  std::vector<QVariantMap> rows;
  for (const InspectorSetupDraft::Row& row :
       draft_.rows(environment_->connectionLog().events(), environment_->programEntries())) {
    rows.push_back({{"key", candidateKey(row.candidate.matcher)},
                    {"title", q(row.title)},
                    {"subtitle", q(row.subtitle)},
                    {"iconPath", q(row.iconPath)},
                    {"chosen", row.chosen},
                    // A chosen program's box is filled with the accent.
                    {"boxFill", QVariant::fromValue(row.chosen ? Tone::Accent : Tone::Surface)},
                    {"boxOutline", QVariant::fromValue(row.chosen ? Tone::Accent : Tone::PlateHairline)}});
  }
  candidates_->setRows(std::move(rows));
  std::vector<QVariantMap> hosts;
  for (const std::string& text : draft_.exclusions) {
    hosts.push_back({{"key", q(text)},
                     {"text", q(text)},
                     {"caption", QStringLiteral("added by you")},
                     {"removeLabel", QStringLiteral("Remove ") + q(text)}});
  }
  hostRows_->setRows(std::move(hosts));
  Q_EMIT changed();
}

QString InspectorSetupSheetModel::candidateKey(const AppMatcher& matcher) {
  if (const auto* signedBy = matcher.as<AppMatcher::Signed>()) {
    return QStringLiteral("signed:") + q(signedBy->identifier) +
           (signedBy->teamIdentifier ? QStringLiteral("\n") + q(*signedBy->teamIdentifier) : QString());
  }
  if (const auto* path = matcher.as<AppMatcher::Path>()) return QStringLiteral("path:") + q(path->path);
  if (const auto* prefix = matcher.as<AppMatcher::SignedPrefix>()) return QStringLiteral("prefix:") + q(prefix->prefix);
  return QStringLiteral("any");
}

QVariantMap InspectorSetupSheetModel::texts() {
  return {
      {"cancel", QStringLiteral("Cancel")},
      {"back", QStringLiteral("Back")},
      {"next", QStringLiteral("Next")},
      {"start", QStringLiteral("Start Capturing")},
      // Step 1.
      {"searchLabel", QStringLiteral("Search apps")},
      {"choose", QStringLiteral("Choose...")},
      {"chooseHelp", QStringLiteral("Pick an app or a command line tool on disk")},
      {"portsLabel", QStringLiteral("Ports")},
      {"portsPrompt", QStringLiteral("80, 443")},
      {"portsHint", QStringLiteral("Remote TCP ports to watch, comma separated.")},
      {"rawLabel", QStringLiteral("Other ports (raw TCP)")},
      {"rawPrompt", QStringLiteral("5432, 6379")},
      {"rawHint", QStringLiteral("Bytes on these ports are recorded as they are and decoded in the window (Redis, "
                                 "Postgres, MySQL, MQTT; anything else as hex). Only servers on other machines show "
                                 "up: connections to 127.0.0.1 never reach Inspector, so a database on this computer "
                                 "stays invisible.")},
      {"matchNote", QStringLiteral("Command line tools are matched by signature, or by path when they are unsigned, "
                                   "so a build from a project folder and the same tool from a package can be told "
                                   "apart.")},
      // Step 2.
      {"bullets", QStringList{QStringLiteral("The private key stays in the filter's root-only folder on this computer "
                                             "and is never exported."),
                              QStringLiteral("Used only for the apps you picked in step 1."),
                              QStringLiteral("Trust is set in this computer's system store and in your browsers' "
                                             "certificate databases. Remove it any time with Remove Trust.")}},
      {"export", QStringLiteral("Export Certificate...")},
      {"removeTrust", QStringLiteral("Remove Trust")},
      {"decryptLabel", QStringLiteral("Decrypt HTTPS")},
      {"ownStoreHeading", QStringLiteral("Apps with their own trust store")},
      {"ownStoreText", QStringLiteral("A virtualenv's certifi, a downloaded Node or a JDK ignore this computer's "
                                      "store. Export the certificate and point them at it:")},
      {"ownStoreLines", QStringLiteral("NODE_EXTRA_CA_CERTS=~/corvane-ca.pem\nREQUESTS_CA_BUNDLE=~/corvane-ca.pem")},
      // Step 3.
      {"unsecureBadge", QStringLiteral("UNSECURE")},
      {"unsecureLabel", QStringLiteral("Unsecure, decrypt built in exclusions")},
      {"confirmTitle", QStringLiteral("Decrypt banking and other protected servers?")},
      {"confirmMessage", QStringLiteral("The watched apps' traffic to banks, payment providers, health and government "
                                        "services and the system's own servers is decrypted and kept in memory while "
                                        "Inspector runs. Use it only with test accounts.")},
      {"confirmAction", QStringLiteral("Turn Off Built In Exclusions")},
      {"addLabel", QStringLiteral("Add a server")},
      {"addPrompt", QStringLiteral("api.example.com or *.example.com")},
      {"add", QStringLiteral("Add")},
      {"pinnedTitle", QStringLiteral("Pinned servers pass on their own")},
      {"pinnedText", QStringLiteral("When an app refuses the Inspector certificate, the next connection to that "
                                    "server goes through sealed and the row says pinning detected. The app keeps "
                                    "working.")},
      {"dataTitle", QStringLiteral("Where the data stays")},
      {"dataText", QStringLiteral("In memory in the filter, the last 1,000 exchanges. Nothing is written to disk and "
                                  "nothing goes to Quillot.")},
  };
}

QString InspectorSetupSheetModel::frameTitle() const { return QStringLiteral("Corvane Inspector, setup"); }
QString InspectorSetupSheetModel::progressLabel() const {
  return QStringLiteral("Step %1 of %2").arg(draft_.step).arg(InspectorSetupDraft::stepCount);
}
QString InspectorSetupSheetModel::stepLine() const {
  return QStringLiteral("STEP %1 OF %2").arg(draft_.step).arg(InspectorSetupDraft::stepCount);
}
QString InspectorSetupSheetModel::stepTitle() const {
  return QString::fromUtf8(stepWords[std::clamp(draft_.step, 1, 3) - 1].title);
}
QString InspectorSetupSheetModel::stepSubtitle() const {
  return QString::fromUtf8(stepWords[std::clamp(draft_.step, 1, 3) - 1].subtitle);
}

QString InspectorSetupSheetModel::search() const { return q(draft_.search); }
QString InspectorSetupSheetModel::portsText() const { return q(draft_.portsText); }
QString InspectorSetupSheetModel::rawPortsText() const { return q(draft_.rawPortsText); }
QString InspectorSetupSheetModel::emptyListText() const { return q(draft_.emptyListText()); }

bool InspectorSetupSheetModel::systemTrusted() const {
  return environment_ && InspectorStatusTexts::isTrusted(environment_->inspectorStore().ca());
}

namespace {

bool everyStoreHolds(const CATrustInstaller::Report& report) {
  return std::ranges::all_of(report.stores, [](const CATrustInstaller::Store& store) { return store.reached; });
}

QString storeTitle(const CATrustInstaller::Store& store) {
  switch (store.kind) {
    case CATrustInstaller::Store::Kind::system: return QStringLiteral("This computer's system store");
    case CATrustInstaller::Store::Kind::nssDatabase:
      return QStringLiteral("Chromium and other browsers (%1)").arg(q(store.place.string()));
    case CATrustInstaller::Store::Kind::firefoxProfile:
      return QStringLiteral("Firefox profile %1").arg(q(store.place.filename().string()));
  }
  return q(store.place.string());
}

}  // namespace

void InspectorSetupSheetModel::rebuildLists() {
  const std::vector<std::uint16_t> ports = InspectorSetupLogic::ports(draft_.rawPortsText);
  std::vector<QVariantMap> chips;
  for (const InspectorRawPorts::Chip& chip : InspectorRawPorts::chips()) {
    const bool on = std::find(ports.begin(), ports.end(), chip.port) != ports.end();
    const QString title = q(InspectorRawPorts::title(chip.protocol));
    chips.push_back(QVariantMap{{"key", QString::number(chip.port)},
                                {"port", chip.port},
                                {"label", title + QStringLiteral(" ") + QString::number(chip.port)},
                                {"on", on},
                                // A chosen port: white on the accent; else the text on the well.
                                {"fill", QVariant::fromValue(on ? Tone::Accent : Tone::Well)},
                                {"outline", QVariant::fromValue(on ? Tone::Accent : Tone::Hairline)},
                                {"ink", QVariant::fromValue(on ? Tone::White : Tone::Primary)},
                                {"help", on ? QStringLiteral("Remove port %1").arg(chip.port)
                                            : QStringLiteral("Capture %1 on port %2").arg(title).arg(chip.port)}});
  }
  rawChips_->setRows(std::move(chips));

  std::vector<QVariantMap> stores;
  const auto* report = environment_ ? &environment_->inspectorStore().trustReport() : nullptr;
  if (report && *report) {
    for (const CATrustInstaller::Store& store : (*report)->stores) {
      const QString title = storeTitle(store);
      const QString detail = store.reached ? QStringLiteral("Holds the certificate.") : q(store.reason);
      stores.push_back(QVariantMap{{"key", q(store.place.string())},
                                   {"title", title},
                                   {"detail", detail},
                                   {"line", title + QStringLiteral(": ") + detail},
                                   {"tone", QVariant::fromValue(store.reached ? Tone::Success : Tone::Amber)}});
    }
  }
  storeRows_->setRows(std::move(stores));

  std::vector<QVariantMap> categories;
  for (const auto& [category, count] : InspectorSetupDraft::builtInCounts()) {
    const QString label = q(exclusionCategoryTitle(category));
    categories.push_back(QVariantMap{{"key", label}, {"label", label}, {"caption", q(draft_.categoryCaption(count))}});
  }
  categoryRows_->setRows(std::move(categories));
}

bool InspectorSetupSheetModel::trusted() const {
  if (!systemTrusted()) return false;
  const auto& report = environment_->inspectorStore().trustReport();
  return !report || everyStoreHolds(*report);
}

bool InspectorSetupSheetModel::partlyTrusted() const { return systemTrusted() && !trusted(); }

bool InspectorSetupSheetModel::caBusy() const { return environment_ && environment_->inspectorStore().caBusy(); }
QString InspectorSetupSheetModel::certificateName() const {
  return environment_ ? q(InspectorStatusTexts::certificateName(environment_->inspectorStore().ca())) : QString();
}
QString InspectorSetupSheetModel::statusLine() const {
  if (!environment_) return {};
  if (partlyTrusted()) return QStringLiteral("Corvane CA trusted by the system, not yet by every browser");
  return q(InspectorStatusTexts::statusLine(environment_->inspectorStore().ca()));
}
QString InspectorSetupSheetModel::createTitle() const {
  if (trusted()) return QStringLiteral("Trusted");
  // The system holds it and a browser does not: another try reaches what was missed.
  if (partlyTrusted()) return QStringLiteral("Trust Again");
  return QStringLiteral("Create and Trust Certificate");
}
bool InspectorSetupSheetModel::exportEnabled() const {
  if (!environment_) return false;
  const auto& ca = environment_->inspectorStore().ca();
  return ca && ca->certificate && !ca->certificate->empty();
}
QString InspectorSetupSheetModel::caError() const {
  return environment_ ? environment_->inspectorStore().caErrorText() : QString();
}
QString InspectorSetupSheetModel::decryptHint() const {
  return q(InspectorStatusTexts::decryptHint(draft_.decrypt, trusted()));
}

QString InspectorSetupSheetModel::unsecureExplanation() const {
  return draft_.unsecure
             ? QStringLiteral(
                   "Built in exclusions are off. Banking, payments, health, government and the system's own "
                   "servers are decrypted for the watched apps. Your own exclusions and pinned servers stay sealed.")
             : QStringLiteral(
                   "Turn off the built in exclusions and decrypt banking, payments, health, government and "
                   "the system's own servers too. For testing your own integrations only.");
}

QString InspectorSetupSheetModel::newExclusion() const { return q(draft_.newExclusion); }

void InspectorSetupSheetModel::cancel() { Q_EMIT finished(); }

void InspectorSetupSheetModel::back() {
  draft_.back();
  refresh();
}

void InspectorSetupSheetModel::next() {
  if (!draft_.nextEnabled() || draft_.step >= InspectorSetupDraft::stepCount) return;
  const bool certificateStep = draft_.next();
  if (certificateStep && environment_) environment_->inspectorStore().refreshCA();
  refresh();
}

void InspectorSetupSheetModel::startCapturing() {
  if (!environment_ || draft_.step < InspectorSetupDraft::stepCount || !draft_.canCapture()) return;
  environment_->applyInspector(draft_.settingsToWrite(environment_->inspectorSettings()));
  environment_->enableInspectorModule();
  Q_EMIT finished();
}

void InspectorSetupSheetModel::pressDefault() {
  if (draft_.step >= InspectorSetupDraft::stepCount) {
    startCapturing();
  } else {
    next();
  }
}

void InspectorSetupSheetModel::setSearch(const QString& text) {
  if (draft_.search == s(text)) return;
  draft_.search = s(text);
  refresh();
}

void InspectorSetupSheetModel::setPortsText(const QString& text) {
  if (draft_.portsText == s(text)) return;
  draft_.portsText = s(text);
  Q_EMIT changed();
}

void InspectorSetupSheetModel::setRawPortsText(const QString& text) {
  if (draft_.rawPortsText == s(text)) return;
  draft_.rawPortsText = s(text);
  Q_EMIT changed();
}

void InspectorSetupSheetModel::toggleRawPort(int port) {
  if (port < 1 || port > 65535) return;
  draft_.rawPortsText = InspectorRawPorts::toggle(static_cast<std::uint16_t>(port), draft_.rawPortsText);
  Q_EMIT changed();
}

void InspectorSetupSheetModel::setChosen(const QString& key, bool on) {
  if (!environment_) return;
  for (const InspectorSetupDraft::Row& row :
       draft_.rows(environment_->connectionLog().events(), environment_->programEntries())) {
    if (candidateKey(row.candidate.matcher) == key) {
      draft_.setChosen(row.candidate.matcher, on);
      refresh();
      return;
    }
  }
}

void InspectorSetupSheetModel::chooseFiles() {
  if (!environment_) return;
  for (const std::filesystem::path& path : environment_->choosePrograms()) pickFile(path);
}

bool InspectorSetupSheetModel::pickFile(const std::filesystem::path& path) {
  if (!environment_) return false;
  // A script runs as its interpreter: the filter sees the interpreter's process, never the
  // script, so a choice of the script itself would watch nothing.
  if (const std::optional<std::string> interpreter = scriptInterpreter(path)) {
    const std::string name = path.filename().string();
    pickRefusal_ = interpreter->empty()
                       ? q("\"" + name + "\" is a script: it runs as its interpreter, so pick that program instead.")
                       : q("\"" + name + "\" is a script that runs as " + *interpreter +
                           ": pick that program instead, or the tool the script starts.");
    Q_EMIT changed();
    return false;
  }
  pickRefusal_.clear();
  AppIdentity identity;
  if (const std::optional<CodeIdentity> read = environment_->identityOfFile(path)) {
    identity.path = read->path;
    identity.cdhash = read->cdhash;
    identity.signingIdentifier = read->signingIdentifier;
    identity.teamIdentifier = read->teamIdentifier;
  } else {
    // Unreadable: still watched, by the path as given.
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(path, error);
    identity.path = (error ? path : absolute).lexically_normal().string();
  }
  draft_.pick(programMatcher(identity), identity);
  refresh();
  return true;
}

void InspectorSetupSheetModel::createAndTrust() {
  if (environment_) environment_->inspectorStore().createCA();
}

void InspectorSetupSheetModel::exportCertificate() {
  if (!environment_ || !exportEnabled()) return;
  const std::optional<std::filesystem::path> path = environment_->chooseCertificateExport();
  if (!path) return;
  exportCertificateTo(*path);
}

void InspectorSetupSheetModel::exportCertificateTo(const std::filesystem::path& path) {
  if (!environment_) return;
  InspectorStore& store = environment_->inspectorStore();
  const auto& ca = store.ca();
  if (!ca || !ca->certificate || ca->certificate->empty()) return;
  // A certificate is public: readable by the programs pointed at it.
  const auto written = writeFileAtomically(path, InspectorStatusTexts::pemText(*ca->certificate), 0644);
  if (!written) store.setCAError("Writing the certificate failed: " + written.error().message);
}

void InspectorSetupSheetModel::removeTrust() {
  if (!environment_ || !removeTrustEnabled()) return;
  removing_ = true;
  Q_EMIT changed();
  QPointer<InspectorSetupSheetModel> self(this);
  QPointer<InspectorViewsEnvironment> environment(environment_);
  environment_->removeTrust([self, environment](std::optional<std::string> failure) {
    if (environment) {
      environment->inspectorStore().setCAError(std::move(failure));
      environment->inspectorStore().refreshCA();
    }
    if (self) {
      self->removing_ = false;
      Q_EMIT self->changed();
    }
  });
}

void InspectorSetupSheetModel::setDecrypt(bool on) {
  draft_.setDecrypt(on);
  Q_EMIT changed();
}

void InspectorSetupSheetModel::setNewExclusion(const QString& text) {
  if (draft_.newExclusion == s(text)) return;
  draft_.newExclusion = s(text);
  Q_EMIT changed();
}

void InspectorSetupSheetModel::addExclusion() {
  if (!draft_.canAddExclusion()) return;
  draft_.addExclusion();
  refresh();
}

void InspectorSetupSheetModel::removeExclusion(const QString& text) {
  draft_.removeExclusion(s(text));
  refresh();
}

void InspectorSetupSheetModel::setUnsecureSwitch(bool on) {
  draft_.setUnsecureSwitch(on);
  Q_EMIT changed();
}

void InspectorSetupSheetModel::confirmUnsecure() {
  draft_.confirmUnsecure();
  refresh();
}

void InspectorSetupSheetModel::dismissUnsecureConfirmation() {
  if (!draft_.confirmingUnsecure) return;
  draft_.dismissUnsecureConfirmation();
  Q_EMIT changed();
}

}  // namespace corvane
