#include "corvane/app/inspector/panes/RawViewModel.hpp"

#include <QCoreApplication>
#include <QPointer>

namespace corvane {

RawViewModel::RawViewModel(QObject* parent) : QObject(parent) { pool_.setMaxThreadCount(1); }

RawViewModel::~RawViewModel() {
  latest_->store(++generation_);
  pool_.waitForDone();
}

void RawViewModel::show(std::string text, bool loading) {
  if (shownOnce_ && text == text_) {
    if (loading == loading_) return;
    loading_ = loading;
    Q_EMIT changed();
    return;
  }
  shownOnce_ = true;
  const std::uint64_t generation = ++generation_;
  latest_->store(generation);
  text_ = std::move(text);
  loading_ = loading;
  auto shared = std::make_shared<const std::string>(text_);
  if (shared->size() <= inlineLimit) {
    working_ = false;
    lines_.setLines(shared, displayLines(*shared), false);
    Q_EMIT changed();
    return;
  }
  working_ = true;
  lines_.clear();
  Q_EMIT changed();
  QPointer<RawViewModel> self(this);
  pool_.start([self, latest = latest_, generation, shared] {
    if (latest->load() != generation) return;
    auto lines = std::make_shared<std::vector<DisplayLine>>(displayLines(*shared));
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [self, generation, shared, lines] {
          if (!self || generation != self->generation_) return;
          self->working_ = false;
          self->lines_.setLines(shared, std::move(*lines), false);
          Q_EMIT self->changed();
        },
        Qt::QueuedConnection);
  });
}

QString RawViewModel::copyTitle() const { return copied_.shown() ? QStringLiteral("Copied") : QStringLiteral("Copy"); }

void RawViewModel::copy() {
  if (text_.empty()) return;
  copied_.copy(later_, QString::fromStdString(text_));
}

void RawViewModel::flush() {
  pool_.waitForDone();
  QCoreApplication::sendPostedEvents();
}

}  // namespace corvane
