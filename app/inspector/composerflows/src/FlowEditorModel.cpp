#include "corvane/app/inspector/composerflows/FlowEditorModel.hpp"

#include <QDateTime>
#include <QLocale>
#include <algorithm>

#include "FlowFile.hpp"
#include "corvane/app/inspector/composerflows/FlowTexts.hpp"
#include "corvane/app/inspector/data/InspectorFormat.hpp"

namespace corvane {
namespace {

QString text(const std::string& value) { return QString::fromStdString(value); }

std::optional<Uuid> uuidOf(const QString& key) { return Uuid::parse(key.toStdString()); }

QVariant toneValue(Tone tone) { return QVariant::fromValue(tone); }

}  // namespace

FlowEditorModel::FlowEditorModel(ComposerStore* store, QObject* parent)
    : QObject(parent),
      store_(store),
      steps_(std::make_unique<KeyedMapRows>(QList<QByteArray>{
          "key",   "number",   "tileTone",  "tileOpacity", "lineVisible", "badge",       "name",
          "url",   "progress", "chip",      "chipTone",    "duration",    "checksLine",  "extractions",
          "error", "expanded", "moreTitle", "canOpen",     "canMoveUp",   "canMoveDown", "detail"})),
      runs_(std::make_unique<KeyedMapRows>(
          QList<QByteArray>{"key", "symbol", "passed", "tone", "date", "detail", "highlighted"})) {
  if (store) {
    for (const auto signal :
         {&ComposerStore::flowsChanged, &ComposerStore::selectedFlowIDChanged, &ComposerStore::runningFlowChanged,
          &ComposerStore::liveRunChanged, &ComposerStore::collectionsChanged, &ComposerStore::environmentsChanged,
          &ComposerStore::environmentIDChanged}) {
      connect(store, signal, this, &FlowEditorModel::refresh);
    }
  }
  refresh();
}

FlowEditorModel::~FlowEditorModel() = default;

const ComposerFlow* FlowEditorModel::flow() const { return store_ ? store_->selectedFlow() : nullptr; }

bool FlowEditorModel::hasFlow() const { return flow() != nullptr; }

bool FlowEditorModel::running() const {
  const ComposerFlow* shown = flow();
  return shown && store_->runningFlowID() == shown->id;
}

bool FlowEditorModel::runEnabled() const {
  const ComposerFlow* shown = flow();
  return shown && !shown->steps.empty() && !store_->isRunningFlow();
}

bool FlowEditorModel::hasRuns() const {
  const ComposerFlow* shown = flow();
  return shown && !shown->runs.empty();
}

const FlowRunRecord* FlowEditorModel::shownRun() const {
  const ComposerFlow* shown = flow();
  if (!shown || shown->runs.empty()) return nullptr;
  if (shownRunID_) {
    for (const FlowRunRecord& run : shown->runs) {
      if (run.id == *shownRunID_) return &run;
    }
  }
  return &shown->runs.front();
}

const FlowStepRecord* FlowEditorModel::record(const FlowStep& step) const {
  if (running()) {
    const auto found = store_->liveRun().find(step.id);
    return found == store_->liveRun().end() ? nullptr : &found->second;
  }
  if (const FlowRunRecord* run = shownRun()) {
    for (const FlowStepRecord& record : run->steps) {
      if (record.stepID == step.id) return &record;
    }
  }
  return nullptr;
}

const ComposerRequest* FlowEditorModel::request(const FlowStep& step) const {
  if (step.requestRef) {
    if (const ComposerRequest* saved = store_->request(*step.requestRef)) return saved;
  }
  return step.inlineRequest ? &*step.inlineRequest : nullptr;
}

QString FlowEditorModel::name() const {
  const ComposerFlow* shown = flow();
  return shown ? text(shown->name) : QString();
}

void FlowEditorModel::setName(const QString& name) {
  mutate([&](ComposerFlow& flow) { flow.name = name.toStdString(); });
}

QString FlowEditorModel::summary() const {
  const ComposerFlow* shown = flow();
  if (!shown) return {};
  std::optional<std::string> collection;
  for (const FlowStep& step : shown->steps) {
    if (!step.requestRef) continue;
    if (const ComposerCollection* holding = store_->collectionContaining(*step.requestRef)) {
      collection = holding->name;
      break;
    }
  }
  const std::optional<Uuid> environmentID = shown->environmentID ? shown->environmentID : store_->environmentID();
  std::optional<std::string> environment;
  for (const ComposerEnvironment& e : store_->environments()) {
    if (environmentID && e.id == *environmentID) {
      environment = e.name;
      break;
    }
  }
  return text(flowtexts::summary(collection, environment, running(), *shown));
}

QStringList FlowEditorModel::environmentOptions() const {
  QStringList options{QStringLiteral("Composer's current")};
  if (store_) {
    for (const ComposerEnvironment& environment : store_->environments()) options << text(environment.name);
  }
  return options;
}

int FlowEditorModel::environmentIndex() const {
  const ComposerFlow* shown = flow();
  if (!shown || !shown->environmentID) return 0;
  const auto& environments = store_->environments();
  for (std::size_t i = 0; i < environments.size(); ++i) {
    if (environments[i].id == *shown->environmentID) return static_cast<int>(i) + 1;
  }
  // A flow naming an environment this Composer does not hold runs without one; the picker shows
  // "Composer's current" until the user picks.
  return 0;
}

void FlowEditorModel::setEnvironmentIndex(int index) {
  if (!store_ || index < 0 || index > static_cast<int>(store_->environments().size())) return;
  if (index == environmentIndex()) return;
  const std::optional<Uuid> id =
      index == 0 ? std::nullopt : std::optional(store_->environments()[static_cast<std::size_t>(index - 1)].id);
  mutate([&](ComposerFlow& flow) { flow.environmentID = id; });
}

bool FlowEditorModel::continueOnFailure() const {
  const ComposerFlow* shown = flow();
  return shown && shown->continueOnFailure;
}

void FlowEditorModel::setContinueOnFailure(bool on) {
  mutate([&](ComposerFlow& flow) { flow.continueOnFailure = on; });
}

QVariantList FlowEditorModel::addStepItems() const {
  QVariantList items;
  if (store_) {
    for (const ComposerCollection& collection : store_->collections()) {
      const std::vector<ComposerRequest> requests = collection.allRequests();
      if (requests.empty()) continue;
      items.append(
          QVariantMap{{"key", QString()}, {"title", text(collection.name)}, {"enabled", false}, {"header", true}});
      for (const ComposerRequest& r : requests) {
        const bool sendable = r.kind == ComposerRequestKind::http || r.kind == ComposerRequestKind::graphql;
        items.append(QVariantMap{{"key", text(r.id.text())},
                                 {"title", text(flowtexts::badge(&r) + "  " + r.name)},
                                 {"enabled", sendable},
                                 {"header", false}});
      }
    }
  }
  if (items.isEmpty()) {
    items.append(QVariantMap{{"key", QString()},
                             {"title", QStringLiteral("Save requests in the Composer first")},
                             {"enabled", false},
                             {"header", false}});
  }
  return items;
}

void FlowEditorModel::mutate(const std::function<void(ComposerFlow&)>& change) {
  const ComposerFlow* shown = flow();
  if (!shown) return;
  ComposerFlow changed = *shown;
  change(changed);
  store_->updateFlow(changed);
}

void FlowEditorModel::run() {
  const ComposerFlow* shown = flow();
  if (!shown || !runEnabled()) return;
  shownRunID_.reset();
  store_->runFlow(shown->id);
}

void FlowEditorModel::stop() {
  if (running()) store_->stopFlow();
}

void FlowEditorModel::pickRun(const QString& key) {
  shownRunID_ = uuidOf(key);
  refresh();
}

void FlowEditorModel::toggleExpanded(const QString& stepKey) {
  const auto id = uuidOf(stepKey);
  if (!id) return;
  if (!expanded_.erase(*id)) expanded_.insert(*id);
  refresh();
}

void FlowEditorModel::move(const QString& stepKey, int by) {
  if (running()) return;
  const auto id = uuidOf(stepKey);
  mutate([&](ComposerFlow& flow) {
    const auto at = std::find_if(flow.steps.begin(), flow.steps.end(), [&](const FlowStep& s) { return s.id == id; });
    if (at == flow.steps.end()) return;
    const auto index = at - flow.steps.begin();
    const auto other = index + by;
    if (other < 0 || other >= static_cast<std::ptrdiff_t>(flow.steps.size())) return;
    std::swap(flow.steps[static_cast<std::size_t>(index)], flow.steps[static_cast<std::size_t>(other)]);
  });
}

void FlowEditorModel::moveUp(const QString& stepKey) { move(stepKey, -1); }
void FlowEditorModel::moveDown(const QString& stepKey) { move(stepKey, 1); }

void FlowEditorModel::removeStep(const QString& stepKey) {
  if (running()) return;
  const auto id = uuidOf(stepKey);
  mutate([&](ComposerFlow& flow) { std::erase_if(flow.steps, [&](const FlowStep& s) { return s.id == id; }); });
}

void FlowEditorModel::openInComposer(const QString& stepKey) {
  const ComposerFlow* shown = flow();
  const auto id = uuidOf(stepKey);
  if (!shown || !id || running()) return;
  for (const FlowStep& step : shown->steps) {
    if (step.id != *id || !step.requestRef || !store_->request(*step.requestRef)) continue;
    store_->openRequest(*step.requestRef);
    if (showComposer_) showComposer_();
    return;
  }
}

void FlowEditorModel::addStep(const QString& requestKey) {
  const ComposerFlow* shown = flow();
  const auto id = uuidOf(requestKey);
  if (!shown || !id || running()) return;
  store_->addStep(shown->id, *id);
}

QString FlowEditorModel::proposedFileName() const {
  const ComposerFlow* shown = flow();
  return shown ? text(flowtexts::proposedFileName(shown->name)) : QString();
}

void FlowEditorModel::exportFile(const QUrl& file) {
  const ComposerFlow* shown = flow();
  if (!shown) return;
  if (auto problem = writeFlowFile(*store_, shown->id, file)) {
    writeError_ = *problem;
    Q_EMIT writeErrorChanged();
  }
}

void FlowEditorModel::dismissWriteError() {
  if (writeError_.isEmpty()) return;
  writeError_.clear();
  Q_EMIT writeErrorChanged();
}

StepDetailModel* FlowEditorModel::detail(const Uuid& stepID) const {
  if (!expanded_.contains(stepID)) return nullptr;
  const auto found = details_.find(stepID);
  return found == details_.end() ? nullptr : found->second.get();
}

void FlowEditorModel::refresh() {
  const ComposerFlow* shown = flow();
  // Another flow shown: its editor starts with the newest run and every step closed.
  const std::optional<Uuid> id = shown ? std::optional(shown->id) : std::nullopt;
  if (id != flowID_) {
    flowID_ = id;
    shownRunID_.reset();
    expanded_.clear();
  }
  std::vector<QVariantMap> steps;
  if (shown) {
    const bool isRunning = running();
    bool currentFound = false;
    for (std::size_t i = 0; i < shown->steps.size(); ++i) {
      const FlowStep& step = shown->steps[i];
      const FlowStepRecord* made = record(step);
      const ComposerRequest* r = request(step);
      // While running, the first step without a record is the one being sent.
      const bool current = isRunning && !made && !currentFound;
      if (current) currentFound = true;
      const flowtexts::StateIndicator indicator = flowtexts::stateIndicator(made, current);
      const flowtexts::TileLook tile = flowtexts::tileLook(made);
      const std::string badge = flowtexts::badge(r);
      const bool open = expanded_.contains(step.id);
      // A step's detail model is made when the step first opens and kept for the editor's life:
      // a view closing it, or dropping its row, never meets a model that is gone.
      const std::optional<FlowStepRecord> shownRecord = made ? std::optional(*made) : std::nullopt;
      StepDetailModel* detailModel = nullptr;
      if (auto existing = details_.find(step.id); existing != details_.end()) {
        existing->second->show(step, shownRecord);
        detailModel = existing->second.get();
      } else if (open) {
        auto model = std::make_unique<StepDetailModel>(step, shownRecord, [this](const FlowStep& changed) {
          mutate([&](ComposerFlow& flow) {
            const auto at = std::find_if(flow.steps.begin(), flow.steps.end(),
                                         [&](const FlowStep& s) { return s.id == changed.id; });
            if (at != flow.steps.end()) *at = changed;
          });
        });
        detailModel = model.get();
        details_.emplace(step.id, std::move(model));
      }
      std::string url = made ? made->url : r ? r->url : "";
      steps.push_back({
          {"key", text(step.id.text())},
          {"number", static_cast<int>(i) + 1},
          {"tileTone", toneValue(tile == flowtexts::TileLook::failed    ? Tone::Red
                                 : tile == flowtexts::TileLook::skipped ? Tone::Secondary
                                                                        : Tone::Accent)},
          {"tileOpacity", tile == flowtexts::TileLook::waiting   ? 0.55
                          : tile == flowtexts::TileLook::skipped ? 0.5
                                                                 : 1.0},
          {"lineVisible", i + 1 < shown->steps.size()},
          {"badge", text(badge)},
          {"name", text(r ? r->name : "Missing request")},
          {"url", text(url)},
          {"progress", indicator.progress},
          {"chip", indicator.chip ? text(*indicator.chip) : QString()},
          {"chipTone", toneValue(indicator.tone)},
          {"duration", text(made ? InspectorFormat::duration(made->duration) : "")},
          {"checksLine", "Checks: " + text(flowtexts::checksText(step, r, made))},
          {"extractions", text(flowtexts::extractionText(step, r))},
          {"error", text(made && made->error ? *made->error : "")},
          {"expanded", open},
          {"moreTitle", open ? QStringLiteral("Less") : QStringLiteral("More")},
          {"canOpen", step.requestRef && store_->request(*step.requestRef) != nullptr},
          {"canMoveUp", i > 0},
          {"canMoveDown", i + 1 < shown->steps.size()},
          {"detail", QVariant::fromValue(static_cast<QObject*>(detailModel))},
      });
    }
  }
  steps_->setRows(std::move(steps));

  std::vector<QVariantMap> runs;
  if (shown) {
    const FlowRunRecord* highlighted = running() ? nullptr : shownRun();
    for (const FlowRunRecord& run : shown->runs) {
      const QDateTime ended = QDateTime::fromSecsSinceEpoch(static_cast<qint64>(run.date.unixTime()));
      runs.push_back({{"key", text(run.id.text())},
                      {"symbol", run.passed() ? QStringLiteral("checkmark") : QStringLiteral("xmark")},
                      {"passed", run.passed()},
                      {"tone", toneValue(run.passed() ? Tone::Success : Tone::Red)},
                      {"date", QLocale().toString(ended, QLocale::ShortFormat)},
                      {"detail", text(flowtexts::runDetail(run))},
                      {"highlighted", highlighted == &run}});
    }
  }
  runs_->setRows(std::move(runs));
  Q_EMIT changed();
}

}  // namespace corvane
