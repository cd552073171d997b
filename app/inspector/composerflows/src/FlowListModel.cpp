#include "corvane/app/inspector/composerflows/FlowListModel.hpp"

#include <QFile>

#include "FlowFile.hpp"
#include "corvane/app/inspector/composerflows/FlowTexts.hpp"

namespace corvane {
namespace {

QString text(const std::string& value) { return QString::fromStdString(value); }

std::optional<Uuid> uuidOf(const QString& key) { return Uuid::parse(key.toStdString()); }

QVariant toneValue(Tone tone) { return QVariant::fromValue(tone); }

// The one sentence a failed file read or write says, with the system's words for why.
QString fileProblem(const QFileDevice& file) { return file.errorString(); }

}  // namespace

FlowListModel::FlowListModel(ComposerStore* store, QObject* parent)
    : QObject(parent),
      store_(store),
      rows_(std::make_unique<KeyedMapRows>(
          QList<QByteArray>{"key", "name", "subtitle", "resultTone", "resultOpacity", "selected", "running"})) {
  if (store) {
    connect(store, &ComposerStore::flowsChanged, this, &FlowListModel::refresh);
    connect(store, &ComposerStore::selectedFlowIDChanged, this, &FlowListModel::refresh);
    connect(store, &ComposerStore::runningFlowChanged, this, &FlowListModel::refresh);
  }
  refresh();
}

void FlowListModel::refresh() {
  std::vector<QVariantMap> rows;
  if (store_) {
    for (const ComposerFlow& flow : store_->flows()) {
      const flowtexts::RunResult result = flowtexts::newestResult(flow);
      rows.push_back({{"key", text(flow.id.text())},
                      {"name", text(flow.name)},
                      {"subtitle", text(flowtexts::listSubtitle(flow))},
                      {"resultTone", toneValue(result == flowtexts::RunResult::passed   ? Tone::Success
                                               : result == flowtexts::RunResult::failed ? Tone::Red
                                                                                        : Tone::Secondary)},
                      {"resultOpacity", result == flowtexts::RunResult::none ? 0.4 : 1.0},
                      {"selected", store_->selectedFlowID() == flow.id},
                      {"running", store_->runningFlowID() == flow.id}});
    }
  }
  rows_->setRows(std::move(rows));
}

void FlowListModel::newFlow() {
  if (store_) store_->newFlow("New flow");
}

void FlowListModel::select(const QString& key) {
  if (store_) store_->setSelectedFlowID(uuidOf(key));
}

void FlowListModel::deleteFlow(const QString& key) {
  if (const auto id = uuidOf(key); store_ && id) store_->deleteFlow(*id);
}

void FlowListModel::importFile(const QUrl& file) {
  if (!store_) return;
  QFile in(file.toLocalFile());
  if (!in.open(QIODevice::ReadOnly)) {
    store_->setLastError("Not a Corvane flow file: " + fileProblem(in).toStdString());
    return;
  }
  const QByteArray bytes = in.readAll();
  if (auto imported = store_->importFlow(std::string_view(bytes.constData(), bytes.size())); !imported) {
    store_->setLastError("Not a Corvane flow file: " + imported.error());
  }
}

QString FlowListModel::proposedFileName(const QString& key) const {
  if (!store_) return {};
  for (const ComposerFlow& flow : store_->flows()) {
    if (text(flow.id.text()) == key) return text(flowtexts::proposedFileName(flow.name));
  }
  return {};
}

void FlowListModel::exportFile(const QString& key, const QUrl& file) {
  const auto id = uuidOf(key);
  if (!store_ || !id) return;
  if (auto problem = writeFlowFile(*store_, *id, file)) {
    writeError_ = *problem;
    Q_EMIT writeErrorChanged();
  }
}

void FlowListModel::dismissWriteError() {
  if (writeError_.isEmpty()) return;
  writeError_.clear();
  Q_EMIT writeErrorChanged();
}

}  // namespace corvane
