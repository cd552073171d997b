#include "corvane/app/inspector/data/RawCaptureDetailViewModel.hpp"

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QVariantMap>

#include "corvane/shared/inspector/WireMessage.hpp"

namespace corvane {
namespace {

QString qt(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

RawCaptureDetailViewModel::RawCaptureDetailViewModel(QObject* parent)
    : RawCaptureDetailViewModel(Compute(rawDetailRows), parent) {}

RawCaptureDetailViewModel::RawCaptureDetailViewModel(Compute compute, QObject* parent)
    : QObject(parent), compute_(std::move(compute)) {
  pool_.setMaxThreadCount(2);
}

RawCaptureDetailViewModel::~RawCaptureDetailViewModel() { pool_.waitForDone(); }

void RawCaptureDetailViewModel::select(InspectorSession session, bool loading) {
  auto shared = std::make_shared<const InspectorSession>(std::move(session));
  const bool another = selected_ != shared->id;
  const std::string key = rawDetailTaskKey(*shared);
  selected_ = shared->id;
  session_ = shared;
  loading_ = loading;
  header_ = rawDetailHeader(*shared);
  if (another && shown_) {
    // Another session's rows never show under this one's header.
    shown_.reset();
    decoded_ = false;
    messages_.resetRows({});
    hexRows_.replace({}, nullptr, false);
    Q_EMIT hexTargetChanged();
  }
  if (key != taskKey_ || another) {
    taskKey_ = key;
    const std::uint64_t generation = ++generation_;
    latest_->store(generation);
    if (rawDetailFrames(*shared).empty()) {
      computing_ = false;
      apply(generation, shared, RawDetailRows{});
    } else {
      computing_ = true;
      QPointer<RawCaptureDetailViewModel> self(this);
      pool_.start([self, compute = compute_, latest = latest_, shared, generation] {
        if (latest->load() != generation) return;
        RawDetailRows rows = compute(*shared);
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, generation, shared, rows = std::move(rows)]() mutable {
              if (self) self->apply(generation, shared, std::move(rows));
            },
            Qt::QueuedConnection);
      });
    }
  }
  Q_EMIT changed();
  emitContent();
}

void RawCaptureDetailViewModel::clear() {
  latest_->store(++generation_);
  selected_.reset();
  session_.reset();
  taskKey_.clear();
  header_ = {};
  loading_ = false;
  computing_ = false;
  decoded_ = false;
  shown_.reset();
  messages_.resetRows({});
  hexRows_.replace({}, nullptr, false);
  Q_EMIT hexTargetChanged();
  Q_EMIT changed();
  emitContent();
}

void RawCaptureDetailViewModel::flush() {
  pool_.waitForDone();
  QCoreApplication::sendPostedEvents();
}

void RawCaptureDetailViewModel::apply(std::uint64_t generation, std::shared_ptr<const InspectorSession> session,
                                      RawDetailRows rows) {
  // Another session was selected (or none), or the capture changed again, while this one computed.
  if (generation != generation_ || !selected_ || session->id != *selected_) return;
  const bool same = shown_ == session->id;
  shown_ = session->id;
  computing_ = false;
  decoded_ = rows.decoded.has_value();
  messages_.setStarted(session->started);
  std::vector<RawMessageRow> messages = rows.decoded ? std::move(*rows.decoded) : std::vector<RawMessageRow>{};
  same ? messages_.replaceRows(std::move(messages)) : messages_.resetRows(std::move(messages));
  const int targetBefore = hexRows_.targetIndex();
  hexRows_.replace(std::move(rows.hexRows), std::move(session), same);
  if (hexRows_.targetIndex() != targetBefore) Q_EMIT hexTargetChanged();
  emitContent();
}

// `computing` shares the signal, so it is told at every change that may move either.
void RawCaptureDetailViewModel::emitContent() { Q_EMIT contentChanged(); }

void RawCaptureDetailViewModel::setTab(int tab) {
  if (tab != messagesTab && tab != hexTab) return;
  if (tab == tab_) return;
  tab_ = tab;
  Q_EMIT tabChanged();
  emitContent();
}

QStringList RawCaptureDetailViewModel::tabTitles() const { return {QStringLiteral("Messages"), QStringLiteral("Hex")}; }

QVariantList RawCaptureDetailViewModel::tabs() const {
  QVariantList list;
  const QStringList titles = tabTitles();
  for (int i = 0; i < titles.size(); ++i) {
    list.push_back(
        QVariantMap{{QStringLiteral("title"), titles[i]},
                    {QStringLiteral("selected"), i == tab_},
                    {QStringLiteral("tone"), QVariant::fromValue(i == tab_ ? Tone::Primary : Tone::Secondary)}});
  }
  return list;
}

RawCaptureDetailViewModel::Content RawCaptureDetailViewModel::content() const {
  if (!session_ || rawDetailFrames(*session_).empty()) {
    return loading_ ? Content::progress : Content::empty;
  }
  if (tab_ == hexTab) return Content::hex;
  if (decoded_) return Content::messages;
  // While a decoder runs its progress shows; a port without one shows its bytes in both tabs.
  if (rawDetailDecoderApplies(*session_)) return Content::progress;
  return Content::hex;
}

QString RawCaptureDetailViewModel::emptyText() const {
  if (!session_) return {};
  return qt(rawDetailEmptyText(*session_, loading_));
}

QString RawCaptureDetailViewModel::badge() const { return qt(header_.badge); }
QString RawCaptureDetailViewModel::title() const { return qt(header_.title); }
QString RawCaptureDetailViewModel::statusText() const { return qt(header_.statusText); }
QString RawCaptureDetailViewModel::decoderNote() const { return qt(header_.decoderNote); }
QString RawCaptureDetailViewModel::sealedLine() const { return qt(header_.sealedLine); }
QString RawCaptureDetailViewModel::failureLine() const { return qt(header_.failureLine); }
QString RawCaptureDetailViewModel::summary() const { return qt(header_.summary); }

QStringList RawCaptureDetailViewModel::columnTitles() const {
  return {QStringLiteral("Time"), QStringLiteral("Dir"), QStringLiteral("Command or reply"), QStringLiteral("Size")};
}

QString RawCaptureDetailViewModel::hexLineSample() const {
  static const std::vector<std::uint8_t> bytes(16, 'W');
  return qt(hexDumpLine(bytes, 0));
}

QString RawCaptureDetailViewModel::showInHexHelp() const { return QStringLiteral("Show these bytes in Hex"); }

QString RawCaptureDetailViewModel::copyTitle() const { return QStringLiteral("Copy"); }

void RawCaptureDetailViewModel::showInHex(int row) {
  const std::vector<RawMessageRow>& rows = messages_.rows();
  if (row < 0 || static_cast<std::size_t>(row) >= rows.size()) return;
  const int before = hexRows_.targetIndex();
  hexRows_.setTarget(rawDetailHexTarget(hexRows_.rows(), hexRows_.frames(), rows[static_cast<std::size_t>(row)]));
  // Told even when it did not move, so the view scrolls back to it.
  if (hexRows_.targetIndex() != before || before >= 0) Q_EMIT hexTargetChanged();
  setTab(hexTab);
}

void RawCaptureDetailViewModel::copyMessage(int row) {
  const std::vector<RawMessageRow>& rows = messages_.rows();
  if (row < 0 || static_cast<std::size_t>(row) >= rows.size()) return;
  if (QClipboard* clipboard = QGuiApplication::clipboard()) {
    clipboard->clear();
    clipboard->setText(qt(rows[static_cast<std::size_t>(row)].text));
  }
}

}  // namespace corvane
