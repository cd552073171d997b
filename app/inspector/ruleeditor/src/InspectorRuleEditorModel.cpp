#include "corvane/app/inspector/ruleeditor/InspectorRuleEditorModel.hpp"

#include <algorithm>
#include <array>

#include "corvane/app/inspector/ruleeditor/InspectorRuleSummaries.hpp"
#include "corvane/app/inspector/ruleeditor/RuleHeaderLines.hpp"
#include "corvane/platform/helpers/AsciiText.hpp"
#include "corvane/platform/helpers/FileReading.hpp"
#include "corvane/shared/ruletools/DisplayWording.hpp"

namespace corvane {
namespace {

using OperationType = InspectorRuleDraft::OperationType;

QString qs(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// The Method picker's entries after "Any" (the empty text).
constexpr std::array<std::string_view, 7> methods{"GET", "POST", "PUT", "PATCH", "DELETE", "HEAD", "OPTIONS"};

struct Preset {
  std::string_view title;
  std::string_view kbps;
  std::string_view latency;
};
constexpr std::array<Preset, 4> slowPresets{{
    {"3G: 750 kbit/s, 300 ms", "750", "300"},
    {"Edge: 240 kbit/s, 400 ms", "240", "400"},
    {"Slow LTE: 4000 kbit/s, 120 ms", "4000", "120"},
    {"Latency only: 1000 ms", "0", "1000"},
}};

std::string_view typeTitle(OperationType type) {
  switch (type) {
    case OperationType::setHeader: return "Set header";
    case OperationType::removeHeader: return "Remove header";
    case OperationType::setJSON: return "Set JSON field";
    case OperationType::replaceText: return "Replace text";
  }
  return "Replace text";
}

std::pair<std::string_view, std::string_view> fieldWords(OperationType type) {
  switch (type) {
    case OperationType::setHeader: return {"Header", "Value"};
    case OperationType::removeHeader: return {"Header", ""};
    case OperationType::setJSON: return {"Path", "Value"};
    case OperationType::replaceText: return {"Find", "Replace with"};
  }
  return {"Find", "Replace with"};
}

// The headers with a Content-Type line for the file added, unless one is there in any case.
std::string withContentTypeFor(const std::string& headersText, const std::string& fileName) {
  const std::optional<std::string> type = contentTypeForFileName(fileName);
  if (!type) return headersText;
  for (const RuleHeaderField& field : headerFields(headersText)) {
    if (equalsIgnoringASCIICase(field.name, "Content-Type")) return headersText;
  }
  const std::string line = "Content-Type: " + *type;
  return headersText.empty() ? line : headersText + "\n" + line;
}

}  // namespace

InspectorRuleEditorModel::InspectorRuleEditorModel(InspectorRuleEditorEnvironment* environment,
                                                   InspectorRuleEditorTarget target, SaveAction save, QObject* parent)
    : QObject(parent),
      environment_(environment),
      target_(std::move(target)),
      save_(std::move(save)),
      operations_(new KeyedMapRows({"key", "side", "type", "first", "second", "firstLabel", "secondLabel"}, this)) {
  if (environment_)
    connect(environment_, &InspectorRuleEditorEnvironment::changed, this, &InspectorRuleEditorModel::changed);
}

QVariantMap InspectorRuleEditorModel::texts() {
  return {
      {"kind", "Kind"},
      {"title", "Title"},
      {"match", "Match"},
      {"app", "App"},
      {"method", "Method"},
      {"host", "Host"},
      {"hostPrompt", "any host"},
      {"hostHelp", "api.example.com or *.example.com; empty for any"},
      {"path", "Path"},
      {"pathPrompt", "/api/*"},
      {"pathHelp", "* matches anything, query included"},
      {"cancel", "Cancel"},
      {"breakpoint", "Breakpoint"},
      {"pauseRequest", "Pause the request before it goes to the server"},
      {"pauseResponse", "Pause the response before the app gets it"},
      {"breakpointNote", "A paused item waits in the Rules tab for 60 seconds, then continues unchanged."},
      {"answer", "Answer"},
      {"status", "Status"},
      {"statusPrompt", "200"},
      {"headers", "Headers"},
      {"headersHelp", "One per line, Name: value"},
      {"body", "Body"},
      {"useTextInstead", "Use text instead"},
      {"chooseFile", "Choose File..."},
      {"chooseFileHelp", "The file is read now and kept in the rule, at most 2 MB. Edit the file? Choose it again."},
      {"sendTo", "Send to"},
      {"server", "Server"},
      {"serverPrompt", "https://staging.example.com"},
      {"remoteNote",
       "Scheme, host and port change; the path and query stay. The new server's certificate is checked as usual. "
       "The filter judged the original destination; the new connection is a flow of its own, so a Corvane rule that "
       "denies it fails the request with 502."},
      {"changes", "Changes, in order"},
      {"addChange", "Add change"},
      {"changesHint",
       "Set or remove a header, set a JSON field by its dotted path (model, items.0.price), or replace text in the "
       "body."},
      {"side", "Side"},
      {"change", "Change"},
      {"removeChange", "Remove change"},
      // The minus on the button that takes a change out.
      {"removeSymbol", "\u2212"},
      {"rewriteNote",
       "Body changes need a plain body: the request asks the server not to compress, and a compressed body is left as "
       "it is."},
      {"network", "Network"},
      {"presets", "Presets"},
      {"bandwidthCaption", "Bandwidth, kbit/s"},
      {"bandwidth", "Bandwidth"},
      {"bandwidthHelp", "0 for no limit"},
      {"bandwidthPrompt", "750"},
      {"latencyCaption", "Latency, ms"},
      {"latency", "Latency"},
      {"latencyHelp", "Added once per request"},
      {"latencyPrompt", "300"},
      {"blockStatusPrompt", "403"},
      {"blockNote", "Corvane answers with this status and a short text. The request never leaves this computer."},
  };
}

QString InspectorRuleEditorModel::sheetTitle() const {
  return target_.editedRule() ? QStringLiteral("Edit rule") : QStringLiteral("New rule");
}

QString InspectorRuleEditorModel::saveTitle() const {
  return target_.editedRule() ? QStringLiteral("Save") : QStringLiteral("Add rule");
}

bool InspectorRuleEditorModel::showsKindPicker() const { return target_.editedRule() == nullptr; }

QVariantList InspectorRuleEditorModel::kindOptions() const {
  QVariantList options;
  for (const InspectorRuleKind kind : allInspectorRuleKinds) {
    options.push_back(QVariantMap{{"value", static_cast<int>(kind)}, {"title", qs(label(kind))}});
  }
  return options;
}

QVariantMap InspectorRuleEditorModel::kindChip() const {
  const InspectorRuleKindChip chip = corvane::kindChip(draft_.kind);
  return {{"label", qs(chip.label)},
          {"ink", static_cast<int>(chip.ink)},
          {"tint", static_cast<int>(chip.tint)},
          {"tintOpacity", chip.tintOpacity},
          {"width", InspectorRuleKindChip::width}};
}

QString InspectorRuleEditorModel::titlePrompt() const { return qs(label(draft_.kind)); }

std::vector<AppMatcher> InspectorRuleEditorModel::appChoices() const {
  std::vector<AppMatcher> choices = environment_ ? environment_->watchedApps() : std::vector<AppMatcher>{};
  if (draft_.app && std::find(choices.begin(), choices.end(), *draft_.app) == choices.end()) {
    choices.insert(choices.begin(), *draft_.app);
  }
  return choices;
}

QString InspectorRuleEditorModel::appLabel(const AppMatcher& matcher) const {
  if (environment_) {
    if (const std::optional<AppIdentity> app = environment_->latestEvent(matcher)) {
      return QString::fromStdString(displayNameFromPath(*app, environment_->programEntries()));
    }
  }
  return QString::fromStdString(displayName(matcher));
}

QStringList InspectorRuleEditorModel::appEntries() const {
  QStringList entries{QStringLiteral("Any watched app")};
  for (const AppMatcher& matcher : appChoices()) entries.push_back(appLabel(matcher));
  return entries;
}

int InspectorRuleEditorModel::appIndex() const {
  if (!draft_.app) return 0;
  const std::vector<AppMatcher> choices = appChoices();
  const auto found = std::find(choices.begin(), choices.end(), *draft_.app);
  return found == choices.end() ? 0 : static_cast<int>(found - choices.begin()) + 1;
}

QStringList InspectorRuleEditorModel::methodEntries() const {
  QStringList entries{QStringLiteral("Any")};
  for (const std::string_view method : methods) entries.push_back(qs(method));
  // A rule written elsewhere may name another method: it is shown, so saving keeps it.
  if (!draft_.method.empty() && std::find(methods.begin(), methods.end(), draft_.method) == methods.end()) {
    entries.push_back(QString::fromStdString(draft_.method));
  }
  return entries;
}

int InspectorRuleEditorModel::methodIndex() const {
  if (draft_.method.empty()) return 0;
  const auto found = std::find(methods.begin(), methods.end(), draft_.method);
  return found == methods.end() ? static_cast<int>(methods.size()) + 1 : static_cast<int>(found - methods.begin()) + 1;
}

QString InspectorRuleEditorModel::fileSizeLine() const {
  if (!draft_.fileData) return {};
  return QString::fromStdString(ruleByteCountText(draft_.fileData->size()) + " from the file, stored in the rule");
}

QStringList InspectorRuleEditorModel::sideOptions() const {
  return {QStringLiteral("Request"), QStringLiteral("Response")};
}

QStringList InspectorRuleEditorModel::typeOptions() const {
  QStringList options;
  for (const OperationType type : InspectorRuleDraft::allOperationTypes) options.push_back(qs(typeTitle(type)));
  return options;
}

QStringList InspectorRuleEditorModel::presets() const {
  QStringList titles;
  for (const Preset& preset : slowPresets) titles.push_back(qs(preset.title));
  return titles;
}

void InspectorRuleEditorModel::edit(
    const std::function<void(InspectorRuleDraft&, std::optional<std::string>&)>& change) {
  InspectorRuleDraft draft = draft_;
  std::optional<std::string> error = error_;
  change(draft, error);
  if (draft == draft_ && error == error_) return;
  const bool operationsChanged = draft.operations != draft_.operations;
  draft_ = std::move(draft);
  error_ = std::move(error);
  if (operationsChanged) refreshOperations();
  Q_EMIT changed();
}

void InspectorRuleEditorModel::refreshOperations() {
  std::vector<QVariantMap> rows;
  for (const InspectorRuleDraft::Operation& operation : draft_.operations) {
    const auto [first, second] = fieldWords(operation.type);
    rows.push_back({{"key", QString::fromStdString(operation.id.text())},
                    {"side", operation.side == RewriteSide::request ? 0 : 1},
                    {"type", static_cast<int>(operation.type)},
                    {"first", QString::fromStdString(operation.first)},
                    {"second", QString::fromStdString(operation.second)},
                    {"firstLabel", qs(first)},
                    {"secondLabel", qs(second)}});
  }
  operations_->setRows(std::move(rows));
}

InspectorRuleDraft::Operation* InspectorRuleEditorModel::operation(const QString& key) {
  const std::optional<Uuid> id = Uuid::parse(key.toStdString());
  if (!id) return nullptr;
  const auto found = std::find_if(draft_.operations.begin(), draft_.operations.end(),
                                  [&](const InspectorRuleDraft::Operation& operation) { return operation.id == *id; });
  return found == draft_.operations.end() ? nullptr : &*found;
}

void InspectorRuleEditorModel::loadOnce() {
  if (loaded_) return;
  loaded_ = true;
  if (const InspectorRule* rule = target_.editedRule()) {
    const InspectorRuleDraft filled(*rule);
    edit([&](InspectorRuleDraft& draft, std::optional<std::string>&) { draft = filled; });
  }
}

void InspectorRuleEditorModel::save() {
  if (done_) return;
  const InspectorRule* edited = target_.editedRule();
  const Uuid id = edited ? edited->id : Uuid::random();
  const bool enabled = edited ? edited->enabled : true;
  std::expected<InspectorRule, InspectorRuleDraft::Problem> rule = draft_.rule(id, enabled);
  if (!rule) {
    const std::string message = rule.error().message;
    edit([&](InspectorRuleDraft&, std::optional<std::string>& error) { error = message; });
    return;
  }
  done_ = true;
  if (save_) save_(*rule);
  Q_EMIT closed();
}

void InspectorRuleEditorModel::cancel() {
  if (done_) return;
  done_ = true;
  Q_EMIT closed();
}

void InspectorRuleEditorModel::setKind(int kind) {
  // An edited rule keeps its kind.
  if (!showsKindPicker() || kind < 0 || kind >= static_cast<int>(allInspectorRuleKinds.size())) return;
  edit([&](InspectorRuleDraft& draft, auto&) { draft.kind = allInspectorRuleKinds[static_cast<std::size_t>(kind)]; });
}

void InspectorRuleEditorModel::setTitle(const QString& title) {
  edit([&](InspectorRuleDraft& draft, auto&) { draft.title = title.toStdString(); });
}

void InspectorRuleEditorModel::setAppIndex(int index) {
  const std::vector<AppMatcher> choices = appChoices();
  if (index < 0 || index > static_cast<int>(choices.size())) return;
  edit([&](InspectorRuleDraft& draft, auto&) {
    draft.app = index == 0 ? std::nullopt : std::optional<AppMatcher>(choices[static_cast<std::size_t>(index - 1)]);
  });
}

void InspectorRuleEditorModel::setMethodIndex(int index) {
  const QStringList entries = methodEntries();
  if (index < 0 || index >= entries.size()) return;
  edit([&](InspectorRuleDraft& draft, auto&) {
    draft.method = index == 0 ? std::string() : entries[index].toStdString();
  });
}

void InspectorRuleEditorModel::setHost(const QString& host) {
  edit([&](InspectorRuleDraft& draft, auto&) { draft.host = host.toStdString(); });
}

void InspectorRuleEditorModel::setPath(const QString& path) {
  edit([&](InspectorRuleDraft& draft, auto&) { draft.path = path.toStdString(); });
}

void InspectorRuleEditorModel::setPauseRequest(bool on) {
  edit([&](InspectorRuleDraft& draft, auto&) { draft.pauseRequest = on; });
}

void InspectorRuleEditorModel::setPauseResponse(bool on) {
  edit([&](InspectorRuleDraft& draft, auto&) { draft.pauseResponse = on; });
}

void InspectorRuleEditorModel::setStatus(const QString& status) {
  edit([&](InspectorRuleDraft& draft, auto&) { draft.status = status.toStdString(); });
}

void InspectorRuleEditorModel::setHeadersText(const QString& text) {
  edit([&](InspectorRuleDraft& draft, auto&) { draft.headersText = text.toStdString(); });
}

void InspectorRuleEditorModel::setBodyText(const QString& text) {
  edit([&](InspectorRuleDraft& draft, auto&) { draft.bodyText = text.toStdString(); });
}

void InspectorRuleEditorModel::chooseFile() {
  if (!environment_) return;
  const std::optional<std::filesystem::path> path =
      environment_->chooseFile(QStringLiteral("The file's content is stored in the rule, at most 2 MB."));
  if (!path) return;
  // One byte past the limit is enough to know the file is too large; its size is never asked
  // first, so a file that grows or a device in its place cannot slip past the limit.
  takeFile(path->filename().string(), readAtMost(*path, InspectorRuleDraft::maxBodyBytes + 1, Overlong::cut));
}

void InspectorRuleEditorModel::takeFile(const std::string& name, const std::expected<std::string, int>& read) {
  edit([&](InspectorRuleDraft& draft, std::optional<std::string>& error) {
    if (!read) {
      error = name + " could not be read.";
      return;
    }
    if (read->size() > InspectorRuleDraft::maxBodyBytes) {
      error = name + " is larger than 2 MB.";
      return;
    }
    draft.fileData = std::vector<std::uint8_t>(read->begin(), read->end());
    draft.fileName = name;
    draft.headersText = withContentTypeFor(draft.headersText, name);
    error.reset();
  });
}

void InspectorRuleEditorModel::useTextInstead() {
  edit([&](InspectorRuleDraft& draft, auto&) {
    draft.fileData.reset();
    draft.fileName.reset();
  });
}

void InspectorRuleEditorModel::setRemote(const QString& remote) {
  edit([&](InspectorRuleDraft& draft, auto&) { draft.remote = remote.toStdString(); });
}

void InspectorRuleEditorModel::addOperation() {
  edit([&](InspectorRuleDraft& draft, auto&) { draft.operations.push_back(InspectorRuleDraft::Operation{}); });
}

void InspectorRuleEditorModel::removeOperation(const QString& key) {
  const std::optional<Uuid> id = Uuid::parse(key.toStdString());
  if (!id) return;
  edit([&](InspectorRuleDraft& draft, auto&) {
    std::erase_if(draft.operations,
                  [&](const InspectorRuleDraft::Operation& operation) { return operation.id == *id; });
  });
}

void InspectorRuleEditorModel::setOperationSide(const QString& key, int side) {
  if (side < 0 || side > 1 || operation(key) == nullptr) return;
  const Uuid id = operation(key)->id;
  edit([&](InspectorRuleDraft& draft, auto&) {
    for (auto& change : draft.operations) {
      if (change.id == id) change.side = side == 0 ? RewriteSide::request : RewriteSide::response;
    }
  });
}

void InspectorRuleEditorModel::setOperationType(const QString& key, int type) {
  if (type < 0 || type >= static_cast<int>(InspectorRuleDraft::allOperationTypes.size()) || !operation(key)) return;
  const Uuid id = operation(key)->id;
  edit([&](InspectorRuleDraft& draft, auto&) {
    for (auto& change : draft.operations) {
      if (change.id == id) change.type = InspectorRuleDraft::allOperationTypes[static_cast<std::size_t>(type)];
    }
  });
}

void InspectorRuleEditorModel::setOperationFirst(const QString& key, const QString& text) {
  if (!operation(key)) return;
  const Uuid id = operation(key)->id;
  edit([&](InspectorRuleDraft& draft, auto&) {
    for (auto& change : draft.operations) {
      if (change.id == id) change.first = text.toStdString();
    }
  });
}

void InspectorRuleEditorModel::setOperationSecond(const QString& key, const QString& text) {
  if (!operation(key)) return;
  const Uuid id = operation(key)->id;
  edit([&](InspectorRuleDraft& draft, auto&) {
    for (auto& change : draft.operations) {
      if (change.id == id) change.second = text.toStdString();
    }
  });
}

void InspectorRuleEditorModel::applyPreset(int index) {
  if (index < 0 || index >= static_cast<int>(slowPresets.size())) return;
  const Preset& preset = slowPresets[static_cast<std::size_t>(index)];
  edit([&](InspectorRuleDraft& draft, auto&) {
    draft.kbps = std::string(preset.kbps);
    draft.latency = std::string(preset.latency);
  });
}

void InspectorRuleEditorModel::setKbps(const QString& kbps) {
  edit([&](InspectorRuleDraft& draft, auto&) { draft.kbps = kbps.toStdString(); });
}

void InspectorRuleEditorModel::setLatency(const QString& latency) {
  edit([&](InspectorRuleDraft& draft, auto&) { draft.latency = latency.toStdString(); });
}

void InspectorRuleEditorModel::setBlockStatus(const QString& status) {
  edit([&](InspectorRuleDraft& draft, auto&) { draft.blockStatus = status.toStdString(); });
}

}  // namespace corvane
