#include "corvane/app/inspector/RawCaptureDetailViewModel.hpp"

#include <QCoreApplication>
#include <QPointer>
#include <QVariantMap>

#include "corvane/app/kit/Tone.hpp"

namespace corvane {
namespace {

QString qt(const std::string& text) { return QString::fromStdString(text); }

QString directionText(FrameDirection direction) {
  return direction == FrameDirection::sent ? QStringLiteral("client") : QStringLiteral("server");
}

Tone toneOf(WireMessage::Tone tone) {
  switch (tone) {
    case WireMessage::Tone::command: return Tone::Primary;
    case WireMessage::Tone::reply: return Tone::Accent;
    case WireMessage::Tone::error: return Tone::Amber;
    case WireMessage::Tone::info: break;
  }
  return Tone::Secondary;
}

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
  selected_ = session.id;
  computing_ = true;
  RawCaptureDetail pending;
  pending.sessionID = session.id;
  show(std::move(pending));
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
  detail_ = std::move(detail);
  messages_.clear();
  messages_.reserve(static_cast<qsizetype>(detail_.messages.size()));
  for (const RawMessageRow& row : detail_.messages) {
    messages_.append(QVariantMap{{QStringLiteral("id"), QVariant::fromValue<qint64>(row.id)},
                                 {QStringLiteral("direction"), directionText(row.direction)},
                                 {QStringLiteral("offset"), qt(frameOffsetText(row.offset))},
                                 {QStringLiteral("text"), qt(row.text)},
                                 {QStringLiteral("size"), QVariant::fromValue<qint64>(row.size)},
                                 {QStringLiteral("tone"), QVariant::fromValue(toneOf(row.tone))},
                                 {QStringLiteral("note"), row.tone == WireMessage::Tone::info}});
  }
  frames_.clear();
  frames_.reserve(static_cast<qsizetype>(detail_.frames.size()));
  for (const RawDetailFrameRow& row : detail_.frames) {
    frames_.append(QVariantMap{{QStringLiteral("index"), QVariant::fromValue<qint64>(row.index)},
                               {QStringLiteral("direction"), directionText(row.direction)},
                               {QStringLiteral("offset"), qt(row.offset)},
                               {QStringLiteral("summary"), qt(row.summary)},
                               {QStringLiteral("preview"), qt(row.preview)}});
  }
  hexLines_.clear();
  hexLines_.reserve(static_cast<qsizetype>(detail_.hex.size()));
  for (const RawDetailHexLine& line : detail_.hex) {
    hexLines_.append(QVariantMap{{QStringLiteral("heading"), line.heading}, {QStringLiteral("text"), qt(line.text)}});
  }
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
  if (computing_ || !detail_.hex.empty()) return {};
  return QStringLiteral("No bytes were captured on this connection.");
}

QString RawCaptureDetailViewModel::answerTitle() const { return qt(detail_.answerTitle); }

QString RawCaptureDetailViewModel::answerText() const { return qt(detail_.answerText); }

}  // namespace corvane
