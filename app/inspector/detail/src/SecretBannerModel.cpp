#include "corvane/app/inspector/detail/SecretBannerModel.hpp"

#include "corvane/app/inspector/detail/SecretBanner.hpp"

namespace corvane {
namespace {

QString qt(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

}  // namespace

SecretBannerModel::SecretBannerModel(QObject* parent) : QObject(parent) {}

void SecretBannerModel::show(std::vector<SecretFinding> findings, bool isRevealed) {
  if (findings == findings_ && isRevealed == revealed_) return;
  findings_ = std::move(findings);
  revealed_ = isRevealed;
  Q_EMIT changed();
}

QString SecretBannerModel::chipText() const { return qt(SecretBanner::chipText); }
QString SecretBannerModel::chipAccessibleLabel() const { return qt(SecretBanner::chipAccessibleLabel); }
QString SecretBannerModel::message() const { return qt(SecretBanner::message(findings_, revealed_)); }
QString SecretBannerModel::tooltip() const { return qt(SecretBanner::tooltip(findings_)); }
QString SecretBannerModel::buttonText() const { return qt(SecretBanner::buttonText(revealed_)); }
QString SecretBannerModel::buttonTooltip() const { return qt(SecretBanner::buttonTooltip(revealed_)); }

}  // namespace corvane
