#include "corvane/app/inspector/composereditor/ComposerBodyEditorModel.hpp"

#include <QVariantMap>

#include "corvane/app/inspector/composereditor/RequestEditorRules.hpp"

namespace corvane {

ComposerBodyEditorModel::ComposerBodyEditorModel(ComposerStore* store, FilePickerPtr picker, QObject* parent)
    : QObject(parent), store_(store) {
  // The form fields get no variables: their references always show as undefined.
  form_ = new PairTableModel({[this] { return store_ ? store_->draft().body.form : std::vector<ComposerPair>{}; },
                              [this](std::vector<ComposerPair> pairs) {
                                if (store_)
                                  store_->editDraft([&](ComposerRequest& r) { r.body.form = std::move(pairs); });
                              }},
                             QStringLiteral("Field"), QStringLiteral("Value"), nullptr, this);
  parts_ = new MultipartTableModel(store, std::move(picker), this);
  recheckTimer_.setSingleShot(true);
  recheckTimer_.setInterval(recheckDelay);
  connect(&recheckTimer_, &QTimer::timeout, this, &ComposerBodyEditorModel::recheck);
  if (store) {
    connect(store, &ComposerStore::draftChanged, form_, &PairTableModel::refresh);
    connect(store, &ComposerStore::draftChanged, this, &ComposerBodyEditorModel::refresh);
  }
  shown_ = shownNow();
  shownText_ = body().text;
  recheck();
}

const ComposerBody& ComposerBodyEditorModel::body() const {
  static const ComposerBody none;
  return store_ ? store_->draft().body : none;
}

QVariantList ComposerBodyEditorModel::kindChoices() const {
  QVariantList choices;
  for (ComposerBodyKind kind : allCases<ComposerBodyKind>()) {
    const std::string_view label = bodyKindLabel(kind);
    choices.append(
        QVariantMap{{QStringLiteral("title"), QString::fromUtf8(label.data(), static_cast<qsizetype>(label.size()))}});
  }
  return choices;
}

ComposerBodyEditorModel::Editor ComposerBodyEditorModel::editor() const {
  if (isGraphQL()) return Editor::GraphQL;
  switch (body().kind) {
    case ComposerBodyKind::none: return Editor::None;
    case ComposerBodyKind::json:
    case ComposerBodyKind::raw: return Editor::Code;
    case ComposerBodyKind::form: return Editor::Form;
    case ComposerBodyKind::multipart: return Editor::Multipart;
    case ComposerBodyKind::graphql: return Editor::GraphQL;
  }
  return Editor::None;
}

void ComposerBodyEditorModel::chooseKind(int index) {
  const auto kinds = allCases<ComposerBodyKind>();
  if (!store_ || index < 0 || index >= static_cast<int>(kinds.size())) return;
  store_->editDraft([&](ComposerRequest& r) { r.body.kind = kinds[static_cast<std::size_t>(index)]; });
}

void ComposerBodyEditorModel::setText(const QString& text) {
  if (!store_) return;
  std::string next = text.toStdString();
  if (next == store_->draft().body.text) return;
  // The editor shows this text already: handing it back would lay out the whole body again.
  editing_ = true;
  store_->editDraft([&](ComposerRequest& r) { r.body.text = std::move(next); });
  editing_ = false;
}

void ComposerBodyEditorModel::setRawContentType(const QString& text) {
  if (store_) store_->editDraft([&](ComposerRequest& r) { r.body.rawContentType = text.toStdString(); });
}

void ComposerBodyEditorModel::setGraphQLQuery(const QString& text) {
  if (store_) store_->editDraft([&](ComposerRequest& r) { r.body.graphQLQuery = text.toStdString(); });
}

void ComposerBodyEditorModel::setGraphQLVariables(const QString& text) {
  if (store_) store_->editDraft([&](ComposerRequest& r) { r.body.graphQLVariables = text.toStdString(); });
}

void ComposerBodyEditorModel::pretty() {
  if (!store_) return;
  auto pretty = prettyJsonForm(store_->draft().body.text);
  if (!pretty) return;
  store_->editDraft([&](ComposerRequest& r) { r.body.text = std::move(*pretty); });
}

void ComposerBodyEditorModel::flush() {
  if (!recheckTimer_.isActive()) return;
  recheckTimer_.stop();
  recheck();
}

ComposerBodyEditorModel::Shown ComposerBodyEditorModel::shownNow() const {
  const ComposerBody& b = body();
  return {store_ ? store_->draft().kind : ComposerRequestKind::http, b.kind, b.rawContentType, b.graphQLQuery,
          b.graphQLVariables};
}

void ComposerBodyEditorModel::refresh() {
  Shown now = shownNow();
  if (!(now == shown_)) {
    shown_ = std::move(now);
    Q_EMIT changed();
  }
  if (body().text != shownText_) {
    shownText_ = body().text;
    if (!editing_) Q_EMIT textChanged();
    recheckTimer_.start();
  }
}

void ComposerBodyEditorModel::recheck() {
  JsonStatus status = jsonStatus(shownText_);
  const bool pretty = status.kind != JsonStatus::Kind::hidden && parsesAsJson(shownText_);
  if (status == status_ && pretty == prettyEnabled_) return;
  status_ = std::move(status);
  prettyEnabled_ = pretty;
  Q_EMIT statusChanged();
}

}  // namespace corvane
