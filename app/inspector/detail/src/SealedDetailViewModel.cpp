#include "corvane/app/inspector/detail/SealedDetailViewModel.hpp"

#include <QVariantMap>

namespace corvane {
namespace {

QString qt(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

SealedDetailViewModel::SealedDetailViewModel(QObject* parent)
    : QObject(parent), content_(SealedDetail::content(InspectorSession{}, std::nullopt)) {}

void SealedDetailViewModel::show(const InspectorSession& session, const std::optional<PassThroughReason>& reason) {
  SealedDetail::Content next = SealedDetail::content(session, reason);
  if (next == content_) return;
  content_ = std::move(next);
  Q_EMIT changed();
}

QString SealedDetailViewModel::symbol() const { return qt(content_.symbol); }
QString SealedDetailViewModel::title() const { return qt(content_.title); }
QString SealedDetailViewModel::explanation() const { return qt(content_.explanation); }

QVariantList SealedDetailViewModel::facts() const {
  QVariantList out;
  for (const SealedDetail::Fact& fact : content_.facts) {
    out.append(QVariantMap{{QStringLiteral("label"), qt(fact.label)}, {QStringLiteral("value"), qt(fact.value)}});
  }
  return out;
}

QString SealedDetailViewModel::failure() const { return content_.failure ? qt(*content_.failure) : QString(); }

}  // namespace corvane
