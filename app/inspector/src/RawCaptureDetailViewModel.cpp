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
  selected_ = session.id;
  computing_ = true;
  detail_ = RawCaptureDetail{};
  detail_.sessionID = session.id;
  Q_EMIT changed();
  QPointer<RawCaptureDetailViewModel> self(this);
  pool_.start([self, compute = compute_, session = std::move(session), generation] {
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
  ++generation_;
  selected_.reset();
  computing_ = false;
  detail_ = RawCaptureDetail{};
  Q_EMIT changed();
}

void RawCaptureDetailViewModel::flush() {
  pool_.waitForDone();
  QCoreApplication::sendPostedEvents();
}

void RawCaptureDetailViewModel::apply(std::uint64_t generation, RawCaptureDetail detail) {
  // Another session was selected (or none) while this one computed.
  if (generation != generation_ || !selected_ || detail.sessionID != *selected_) return;
  detail_ = std::move(detail);
  computing_ = false;
  Q_EMIT changed();
}

void RawCaptureDetailViewModel::setTab(int tab) {
  if (tab != messagesTab && tab != streamsTab) return;
  if (tab == tab_) return;
  tab_ = tab;
  Q_EMIT tabChanged();
}

QStringList RawCaptureDetailViewModel::tabTitles() const {
  return {QStringLiteral("Messages"), QStringLiteral("Streams")};
}

QString RawCaptureDetailViewModel::title() const {
  if (!selected_) return {};
  return qt(rawDetailProtocolTitle(detail_.protocol));
}

QString RawCaptureDetailViewModel::computingText() const { return QStringLiteral("Decoding the capture…"); }

QVariantList RawCaptureDetailViewModel::messages() const {
  QVariantList out;
  out.reserve(static_cast<qsizetype>(detail_.messages.size()));
  for (const RawMessageRow& row : detail_.messages) {
    out.append(QVariantMap{{QStringLiteral("id"), QVariant::fromValue<qint64>(row.id)},
                           {QStringLiteral("direction"), directionText(row.direction)},
                           {QStringLiteral("offset"), qt(frameOffsetText(row.offset))},
                           {QStringLiteral("text"), qt(row.text)},
                           {QStringLiteral("size"), QVariant::fromValue<qint64>(row.size)},
                           {QStringLiteral("tone"), QVariant::fromValue(toneOf(row.tone))},
                           {QStringLiteral("note"), row.tone == WireMessage::Tone::info}});
  }
  return out;
}

QString RawCaptureDetailViewModel::messagesNotice() const { return computing_ ? QString() : qt(detail_.messagesNotice); }

QVariantList RawCaptureDetailViewModel::frames() const {
  QVariantList out;
  out.reserve(static_cast<qsizetype>(detail_.frames.size()));
  for (const RawDetailFrameRow& row : detail_.frames) {
    out.append(QVariantMap{{QStringLiteral("index"), QVariant::fromValue<qint64>(row.index)},
                           {QStringLiteral("direction"), directionText(row.direction)},
                           {QStringLiteral("offset"), qt(row.offset)},
                           {QStringLiteral("summary"), qt(row.summary)},
                           {QStringLiteral("preview"), qt(row.preview)}});
  }
  return out;
}

QString RawCaptureDetailViewModel::framesNotice() const { return computing_ ? QString() : qt(detail_.framesNotice); }

QString RawCaptureDetailViewModel::answerTitle() const { return qt(detail_.answerTitle); }

QString RawCaptureDetailViewModel::answerText() const { return qt(detail_.answerText); }

}  // namespace corvane
