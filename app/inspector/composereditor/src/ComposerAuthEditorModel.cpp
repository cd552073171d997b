#include "corvane/app/inspector/composereditor/ComposerAuthEditorModel.hpp"

#include <QVariantMap>

#include "corvane/app/inspector/composereditor/RequestEditorRules.hpp"

namespace corvane {

ComposerAuthEditorModel::ComposerAuthEditorModel(ComposerStore* store, QObject* parent)
    : QObject(parent), store_(store) {
  if (store) {
    connect(store, &ComposerStore::draftChanged, this, &ComposerAuthEditorModel::refresh);
    // The keyring's answer comes later than the draft; the field shows it when it comes.
    connect(store, &ComposerStore::secretsChanged, this, &ComposerAuthEditorModel::refresh);
  }
  refresh();
}

QVariantList ComposerAuthEditorModel::kindChoices() const {
  QVariantList choices;
  for (ComposerAuthKind kind : allCases<ComposerAuthKind>()) {
    choices.append(
        QVariantMap{{QStringLiteral("title"), QString::fromUtf8(authKindLabel(kind).data(),
                                                                static_cast<qsizetype>(authKindLabel(kind).size()))}});
  }
  return choices;
}

QString ComposerAuthEditorModel::secretTitle() const {
  switch (state_.kind) {
    case ComposerAuthKind::bearer: return QStringLiteral("Token");
    case ComposerAuthKind::basic: return QStringLiteral("Password");
    case ComposerAuthKind::apiKey: return QStringLiteral("Key");
    case ComposerAuthKind::none: break;
  }
  return {};
}

QString ComposerAuthEditorModel::secretPlaceholder() const {
  return state_.kind == ComposerAuthKind::bearer ? QStringLiteral("token or {{variable}}") : QString();
}

QString ComposerAuthEditorModel::caption() const {
  QString where;
  switch (state_.place) {
    case ComposerSecretPlace::keyring: where = QStringLiteral("The secret is kept in your keyring"); break;
    case ComposerSecretPlace::files:
      where = QStringLiteral("This session has no keyring, so the secret is kept in a private file of yours");
      break;
    case ComposerSecretPlace::memory: where = QStringLiteral("The secret is kept in memory only"); break;
  }
  return where + QStringLiteral(
                     ", never in the collection file. It can hold {{variables}}. A header you add by hand with the "
                     "same name wins.");
}

QString ComposerAuthEditorModel::withheldNote() const {
  if (!state_.withheld) return {};
  if (state_.kind == ComposerAuthKind::none) {
    return QStringLiteral(
        "Values masked in the Inspector were not handed over; their rows are switched off and empty. Fill them in, "
        "or reveal them in the Inspector and open the request again.");
  }
  // Once a value is entered there is nothing missing to speak of.
  if (!state_.secret.empty()) return {};
  return QStringLiteral(
             "The %1 was masked in the Inspector, so it was not handed over and none is sent. Enter it "
             "here, or reveal it in the Inspector and open the request again.")
      .arg(secretTitle().toLower());
}

void ComposerAuthEditorModel::chooseKind(int index) {
  const auto kinds = allCases<ComposerAuthKind>();
  if (!store_ || index < 0 || index >= static_cast<int>(kinds.size())) return;
  store_->editDraft([&](ComposerRequest& r) { r.auth.kind = kinds[static_cast<std::size_t>(index)]; });
}

void ComposerAuthEditorModel::setUsername(const QString& text) {
  if (store_) store_->editDraft([&](ComposerRequest& r) { r.auth.username = text.toStdString(); });
}

void ComposerAuthEditorModel::setHeaderName(const QString& text) {
  if (store_) store_->editDraft([&](ComposerRequest& r) { r.auth.headerName = text.toStdString(); });
}

void ComposerAuthEditorModel::setSecret(const QString& text) {
  if (!store_) return;
  const std::string value = text.toStdString();
  if (store_->secret(store_->draft().auth.secretRef) == value) return;
  store_->setSecret(value, store_->draft().auth.secretRef);
  refresh();
}

void ComposerAuthEditorModel::refresh() {
  State next;
  if (store_) {
    const ComposerAuth& auth = store_->draft().auth;
    next.kind = auth.kind;
    next.username = auth.username;
    next.headerName = auth.headerName;
    next.withheld = store_->isSecretWithheld(auth.secretRef);
    // The keyring is asked only when a kind with a secret is on show; the store keeps what it read.
    if (auth.kind != ComposerAuthKind::none) {
      next.secret = store_->secret(auth.secretRef).value_or("");
      next.place = store_->secretPlace();
    } else {
      next.place = state_.place;
    }
  }
  if (next == state_) return;
  state_ = std::move(next);
  Q_EMIT changed();
}

}  // namespace corvane
