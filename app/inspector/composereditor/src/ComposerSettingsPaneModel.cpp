#include "corvane/app/inspector/composereditor/ComposerSettingsPaneModel.hpp"

#include "corvane/app/inspector/composereditor/EditorStore.hpp"

namespace corvane {

ComposerSettingsPaneModel::ComposerSettingsPaneModel(ComposerStore* store, QLocale locale, QObject* parent)
    : QObject(parent), store_(store), locale_(std::move(locale)) {
  if (store) connect(store, &ComposerStore::draftChanged, this, &ComposerSettingsPaneModel::refresh);
  shown_ = options();
}

QString ComposerSettingsPaneModel::timeoutText() const { return corvane::timeoutText(options().timeout, locale_); }

QString ComposerSettingsPaneModel::sessionNote() const {
  return QStringLiteral(
      "Each send is made by libcurl on a fresh connection: no cache, and an empty cookie jar unless cookies are "
      "shared. HTTP/2 is used when the server offers it over TLS.");
}

QString ComposerSettingsPaneModel::trafficNote() const {
  return QStringLiteral(
      "Composer requests go out from the Corvane app. The Inspector does not capture Corvane's own traffic, so they "
      "never appear in the Requests tab; the Composer shows the full request and response itself. The firewall's "
      "rules still apply to Corvane.");
}

void ComposerSettingsPaneModel::setFollowRedirects(bool on) {
  if (store_) store_->editDraft([&](ComposerRequest& r) { r.options.followRedirects = on; });
}

void ComposerSettingsPaneModel::setShareCookies(bool on) {
  if (store_) store_->editDraft([&](ComposerRequest& r) { r.options.shareCookies = on; });
}

void ComposerSettingsPaneModel::setTimeoutText(const QString& text) {
  const auto seconds = parseTimeout(text, locale_);
  if (!seconds || !store_) return;
  store_->editDraft([&](ComposerRequest& r) { r.options.timeout = *seconds; });
}

void ComposerSettingsPaneModel::refresh() {
  const ComposerOptions now = options();
  if (now == shown_) return;
  shown_ = now;
  Q_EMIT changed();
}

}  // namespace corvane
