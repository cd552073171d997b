#include "corvane/app/inspector/RawCaptureDetailViewModel.hpp"

#include <QCoreApplication>
#include <QPointer>

namespace corvane {
namespace {

QString qt(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

RawCaptureDetailViewModel::RawCaptureDetailViewModel(QObject* parent)
    : RawCaptureDetailViewModel(Compute(rawCaptureDetail), parent) {}

RawCaptureDetailViewModel::RawCaptureDetailViewModel(Compute compute, QObject* parent)
    : QObject(parent), compute_(std::move(compute)) {
  pool_.setMaxThreadCount(2);
}

RawCaptureDetailViewModel::~RawCaptureDetailViewModel() { pool_.waitForDone(); }

void RawCaptureDetailViewModel::select(InspectorSession session) {
  const std::uint64_t generation = ++generation_;
  latest_->store(generation);
  const bool again = shown_ == session.id;
  selected_ = session.id;
  if (!again) {
    computing_ = true;
    RawCaptureDetail pending;
    pending.sessionID = session.id;
    show(std::move(pending));
  }
  QPointer<RawCaptureDetailViewModel> self(this);
  pool_.start([self, compute = compute_, latest = latest_, session = std::move(session), generation] {
    if (latest->load() != generation) return;
    RawCaptureDetail detail = compute(session);
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [self, generation, detail = std::move(detail)]() mutable {
          if (self) self->apply(generation, std::move(detail));
        },
        Qt::QueuedConnection);
  });
}

void RawCaptureDetailViewModel::clear() {
  latest_->store(++generation_);
  selected_.reset();
  computing_ = false;
  show(RawCaptureDetail{});
}

void RawCaptureDetailViewModel::flush() {
  pool_.waitForDone();
  QCoreApplication::sendPostedEvents();
}

void RawCaptureDetailViewModel::apply(std::uint64_t generation, RawCaptureDetail detail) {
  // Another session was selected (or none) while this one computed.
  if (generation != generation_ || !selected_ || detail.sessionID != *selected_) return;
  computing_ = false;
  show(std::move(detail));
}

void RawCaptureDetailViewModel::show(RawCaptureDetail detail) {
  // A placeholder (no rows yet) or another session replaces the lists; the shown session's new
  // rows go in by key.
  const bool computed = computing_ == false && selected_ && detail.sessionID == *selected_;
  const bool same = computed && shown_ == detail.sessionID;
  shown_ = computed ? std::optional<Uuid>(detail.sessionID) : std::nullopt;
  detail_ = std::move(detail);
  same ? messages_.replaceRows(std::move(detail_.messages)) : messages_.resetRows(std::move(detail_.messages));
  same ? frames_.replaceRows(std::move(detail_.frames)) : frames_.resetRows(std::move(detail_.frames));
  hexLines_.replace(std::move(detail_.hex), same);
  detail_.messages.clear();
  detail_.frames.clear();
  detail_.hex.clear();
  Q_EMIT changed();
}

void RawCaptureDetailViewModel::setTab(int tab) {
  if (tab != messagesTab && tab != streamsTab && tab != hexTab) return;
  if (tab == tab_) return;
  tab_ = tab;
  Q_EMIT tabChanged();
}

QStringList RawCaptureDetailViewModel::tabTitles() const {
  return {QStringLiteral("Messages"), QStringLiteral("Streams"), QStringLiteral("Hex")};
}

QString RawCaptureDetailViewModel::title() const {
  if (!selected_) return {};
  return qt(detail_.title);
}

QString RawCaptureDetailViewModel::computingText() const { return QStringLiteral("Decoding the capture…"); }

QString RawCaptureDetailViewModel::messagesNotice() const {
  return computing_ ? QString() : qt(detail_.messagesNotice);
}

QString RawCaptureDetailViewModel::framesNotice() const { return computing_ ? QString() : qt(detail_.framesNotice); }

QString RawCaptureDetailViewModel::hexNotice() const {
  if (computing_ || !hexLines_.sections().empty()) return {};
  return QStringLiteral("No bytes were captured on this connection.");
}

QString RawCaptureDetailViewModel::answerTitle() const { return qt(detail_.answerTitle); }

QString RawCaptureDetailViewModel::answerText() const { return qt(detail_.answerText); }

}  // namespace corvane
