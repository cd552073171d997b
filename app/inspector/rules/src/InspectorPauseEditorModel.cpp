#include "corvane/app/inspector/rules/InspectorPauseEditorModel.hpp"

#include <QPointer>
#include <chrono>

namespace corvane {

// Header rows.

int PauseHeaderRowsModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QVariant PauseHeaderRowsModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() < 0 || index.row() >= rowCount()) return {};
  const Shown& shown = rows_[static_cast<std::size_t>(index.row())];
  switch (role) {
    case idRole: return QString::fromStdString(shown.row.id.text());
    case nameRole: return QString::fromStdString(shown.row.name);
    case valueRole: return QString::fromStdString(shown.row.value);
    case markRole: return shown.mark;
    case removeLabelRole: return QStringLiteral("Remove header ") + QString::fromStdString(shown.row.name);
    default: return {};
  }
}

QHash<int, QByteArray> PauseHeaderRowsModel::roleNames() const {
  return {{idRole, "rowId"},
          {nameRole, "name"},
          {valueRole, "value"},
          {markRole, "mark"},
          {removeLabelRole, "removeLabel"}};
}

PauseHeaderRowsModel::Shown PauseHeaderRowsModel::shown(const InspectorPauseEditor::HeaderRow& row,
                                                        const InspectorPauseEditor& editor) {
  const std::optional<std::string> mark = editor.headerMark(row);
  return {row, mark ? QString::fromStdString(*mark) : QString()};
}

void PauseHeaderRowsModel::reset(const InspectorPauseEditor& editor) {
  beginResetModel();
  rows_.clear();
  for (const InspectorPauseEditor::HeaderRow& row : editor.headers) rows_.push_back(shown(row, editor));
  endResetModel();
}

void PauseHeaderRowsModel::append(const InspectorPauseEditor& editor) {
  const int row = rowCount();
  beginInsertRows({}, row, row);
  rows_.push_back(shown(editor.headers.back(), editor));
  endInsertRows();
}

void PauseHeaderRowsModel::removeAt(int row) {
  if (row < 0 || row >= rowCount()) return;
  beginRemoveRows({}, row, row);
  rows_.erase(rows_.begin() + row);
  endRemoveRows();
}

void PauseHeaderRowsModel::refresh(int row, const InspectorPauseEditor& editor) {
  if (row < 0 || row >= rowCount() || static_cast<std::size_t>(row) >= editor.headers.size()) return;
  Shown next = shown(editor.headers[static_cast<std::size_t>(row)], editor);
  Shown& current = rows_[static_cast<std::size_t>(row)];
  if (next.row == current.row && next.mark == current.mark) return;
  current = std::move(next);
  Q_EMIT dataChanged(index(row), index(row));
}

void PauseHeaderRowsModel::refreshAll(const InspectorPauseEditor& editor) {
  for (int row = 0; row < rowCount(); ++row) refresh(row, editor);
}

// The editor.

InspectorPauseEditorModel::InspectorPauseEditorModel(InspectorPausedItem item, std::vector<InspectorRule> rules,
                                                     Parts parts, QObject* parent)
    : QObject(parent), editor_(std::move(item), std::move(rules)), parts_(std::move(parts)) {
  editor_.load();
  headers_.reset(editor_);
  tick();
  if (parts_.mainThread) {
    QPointer<InspectorPauseEditorModel> self(this);
    ticker_ = parts_.mainThread->scheduleRepeating(std::chrono::seconds(1), [self] {
      if (self) self->tick();
    });
  }
}

InspectorPauseEditorModel::~InspectorPauseEditorModel() {
  if (ticker_ && parts_.mainThread) parts_.mainThread->cancel(*ticker_);
}

void InspectorPauseEditorModel::tick() {
  const QString text = QString::fromStdString(editor_.countdownText(parts_.clock ? parts_.clock->now() : Date::now()));
  if (text == countdown_) return;
  countdown_ = text;
  Q_EMIT countdownChanged();
}

QStringList InspectorPauseEditorModel::methods() const {
  return {QStringLiteral("GET"),    QStringLiteral("POST"), QStringLiteral("PUT"),    QStringLiteral("PATCH"),
          QStringLiteral("DELETE"), QStringLiteral("HEAD"), QStringLiteral("OPTIONS")};
}

QString InspectorPauseEditorModel::forRequest() const {
  return QStringLiteral("For ") + QString::fromStdString(editor_.item.request.method) + QLatin1Char(' ') +
         QString::fromStdString(editor_.item.request.url);
}

QString InspectorPauseEditorModel::answerCaption() const {
  return isResponse() ? QStringLiteral("Give the app") : QStringLiteral("Or answer without the server");
}

QVariantList InspectorPauseEditorModel::answerOptions() const {
  using Answer = InspectorPauseEditor::Answer;
  QVariantList out;
  for (const Answer answer : editor_.answers()) {
    QString label;
    switch (answer) {
      case Answer::send:
        label = isResponse() ? QStringLiteral("This response (edited)") : QStringLiteral("Send to the server (edited)");
        break;
      case Answer::mock: label = QStringLiteral("Return a mock response"); break;
      case Answer::drop: label = QStringLiteral("Drop the connection"); break;
      case Answer::delay:
        label = QStringLiteral("Delay, then ") + (isResponse() ? QStringLiteral("deliver") : QStringLiteral("send"));
        break;
    }
    out.append(QVariantMap{{QStringLiteral("value"), static_cast<int>(answer)}, {QStringLiteral("label"), label}});
  }
  return out;
}

QString InspectorPauseEditorModel::problem() const {
  const std::optional<std::string> problem = editor_.problem();
  return problem ? QString::fromStdString(*problem) : QString();
}

QString InspectorPauseEditorModel::outcomeText() const {
  if (!outcome_) return {};
  switch (*outcome_) {
    case InspectorPauseOutcome::accepted: return {};
    case InspectorPauseOutcome::refused: return QString::fromLatin1(tooLateText);
    case InspectorPauseOutcome::notDelivered: return QString::fromLatin1(notDeliveredText);
  }
  return {};
}

void InspectorPauseEditorModel::editedMessage() {
  Q_EMIT messageChanged();
  Q_EMIT problemChanged();
}

void InspectorPauseEditorModel::setMethod(const QString& text) {
  editor_.method = text.toStdString();
  editedMessage();
}

void InspectorPauseEditorModel::setUrl(const QString& text) {
  editor_.url = text.toStdString();
  editedMessage();
}

void InspectorPauseEditorModel::setStatus(const QString& text) {
  editor_.status = text.toStdString();
  editedMessage();
}

void InspectorPauseEditorModel::setHeaderName(int row, const QString& text) {
  if (row < 0 || static_cast<std::size_t>(row) >= editor_.headers.size()) return;
  editor_.headers[static_cast<std::size_t>(row)].name = text.toStdString();
  headers_.refresh(row, editor_);
  Q_EMIT problemChanged();
}

void InspectorPauseEditorModel::setHeaderValue(int row, const QString& text) {
  if (row < 0 || static_cast<std::size_t>(row) >= editor_.headers.size()) return;
  editor_.headers[static_cast<std::size_t>(row)].value = text.toStdString();
  headers_.refresh(row, editor_);
  Q_EMIT problemChanged();
}

void InspectorPauseEditorModel::addHeader() {
  editor_.addHeader();
  headers_.append(editor_);
}

void InspectorPauseEditorModel::removeHeader(int row) {
  if (row < 0 || static_cast<std::size_t>(row) >= editor_.headers.size()) return;
  editor_.removeHeader(editor_.headers[static_cast<std::size_t>(row)].id);
  headers_.removeAt(row);
  Q_EMIT problemChanged();
}

void InspectorPauseEditorModel::setBodyText(const QString& text) {
  editor_.bodyText = text.toStdString();
  Q_EMIT messageChanged();
}

void InspectorPauseEditorModel::setAnswer(int answer) {
  using Answer = InspectorPauseEditor::Answer;
  const auto chosen = static_cast<Answer>(answer);
  const std::vector<Answer> offered = editor_.answers();
  if (std::ranges::find(offered, chosen) == offered.end() || chosen == editor_.answer) return;
  editor_.answer = chosen;
  Q_EMIT answerChanged();
  Q_EMIT problemChanged();
}

void InspectorPauseEditorModel::setMockStatus(const QString& text) {
  editor_.mockStatus = text.toStdString();
  Q_EMIT answerChanged();
}

void InspectorPauseEditorModel::setMockBody(const QString& text) {
  editor_.mockBody = text.toStdString();
  Q_EMIT answerChanged();
}

void InspectorPauseEditorModel::toggleMockFile() {
  if (editor_.mockFile) {
    editor_.mockFile.reset();
    Q_EMIT answerChanged();
    return;
  }
  if (!parts_.chooseFile) return;
  const std::optional<std::filesystem::path> chosen = parts_.chooseFile();
  if (!chosen) return;
  std::optional<InspectorPauseEditor::MockFile> file = readMockFile(*chosen);
  if (!file) return;
  editor_.mockFile = std::move(file);
  Q_EMIT answerChanged();
}

void InspectorPauseEditorModel::setDelaySeconds(int seconds) {
  const int before = editor_.delaySeconds;
  editor_.setDelaySeconds(seconds);
  if (editor_.delaySeconds != before) Q_EMIT answerChanged();
}

void InspectorPauseEditorModel::setPauseResponse(bool on) {
  if (editor_.pauseResponse == on) return;
  editor_.pauseResponse = on;
  Q_EMIT answerChanged();
}

void InspectorPauseEditorModel::setSaveAsRewrite(bool on) {
  if (editor_.saveAsRewrite == on) return;
  editor_.saveAsRewrite = on;
  Q_EMIT answerChanged();
}

void InspectorPauseEditorModel::execute() {
  if (editor_.sending || editor_.problem()) return;
  const InspectorPauseDecision decision = editor_.decision();
  if (const std::optional<InspectorRule> rule = editor_.rewriteRule(); rule && parts_.saveRewrite) {
    parts_.saveRewrite(*rule);
  }
  send(decision);
}

void InspectorPauseEditorModel::abort() {
  if (editor_.sending) return;
  send(InspectorPauseEditor::plain(InspectorPauseDecision::Action::drop));
}

void InspectorPauseEditorModel::continueUnchanged() {
  if (editor_.sending) return;
  send(InspectorPauseEditor::plain(InspectorPauseDecision::Action::continueUnchanged));
}

void InspectorPauseEditorModel::send(const InspectorPauseDecision& decision) {
  editor_.sending = true;
  const bool hadOutcome = outcome_.has_value();
  outcome_.reset();
  Q_EMIT sendingChanged();
  Q_EMIT problemChanged();
  if (hadOutcome) Q_EMIT outcomeChanged();
  QPointer<InspectorPauseEditorModel> self(this);
  const auto done = [self](InspectorPauseOutcome outcome) {
    if (self) self->finishSending(outcome);
  };
  if (!parts_.store) {
    done(InspectorPauseOutcome::notDelivered);
    return;
  }
  parts_.store->resolve(editor_.item.id, decision, done);
}

void InspectorPauseEditorModel::finishSending(InspectorPauseOutcome outcome) {
  editor_.sending = false;
  outcome_ = outcome;
  Q_EMIT sendingChanged();
  Q_EMIT problemChanged();
  Q_EMIT outcomeChanged();
  if (!holdsOn()) Q_EMIT released();
}

void InspectorPauseEditorModel::dismissOutcome() {
  if (!outcome_) return;
  outcome_.reset();
  Q_EMIT outcomeChanged();
  Q_EMIT released();
}

}  // namespace corvane
