#include "corvane/app/inspector/panes/BodyViewModel.hpp"

#include <QBuffer>
#include <QCoreApplication>
#include <QImageReader>
#include <QLocale>
#include <QPointer>

#include "corvane/app/inspector/data/InspectorFormat.hpp"

namespace corvane {
namespace {

QString qt(const std::string& text) { return QString::fromStdString(text); }

std::optional<std::string> encodingOf(std::span<const HTTPHeader> headers) {
  return InspectorFormat::headerValue("Content-Encoding", headers);
}

}  // namespace

struct BodyViewModel::Result {
  BodyLayout layout;
  QImage image;
  // The first page only; the whole follows.
  bool preview = false;
};

BodyViewModel::BodyViewModel(QObject* parent) : QObject(parent) {
  pool_.setMaxThreadCount(1);
  placeholder_ = qt(emptyBodyText());
  // Qt's reader refuses any picture whose decoded form would pass this (0 means no limit).
  const int current = QImageReader::allocationLimit();
  if (current == 0 || current > imageAllocationLimitMiB) QImageReader::setAllocationLimit(imageAllocationLimitMiB);
}

BodyViewModel::~BodyViewModel() {
  latest_->store(++generation_);
  pool_.waitForDone();
}

QImage BodyViewModel::decodeImage(const std::vector<std::uint8_t>& bytes) {
  QByteArray data =
      QByteArray::fromRawData(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
  QBuffer buffer(&data);
  if (!buffer.open(QIODevice::ReadOnly)) return {};
  QImageReader reader(&buffer);
  reader.setDecideFormatFromContent(true);
  const QByteArray format = reader.format();
  // A compressed SVG cannot be checked for outside references before it is drawn.
  if (format == "svgz") return {};
  if (format == "svg" && !svgIsSelfContained(bytes)) return {};
  QImage image = reader.read();
  return image;
}

void BodyViewModel::show(CapturedBody captured, std::optional<std::string> contentType, std::vector<HTTPHeader> headers,
                         bool loading) {
  const std::optional<std::string> encoding = encodingOf(headers);
  const QString note = partialBodyNote(captured) ? qt(*partialBodyNote(captured)) : QString();
  if (input_ && *input_ == captured && inputType_ == contentType && inputEncoding_ == encoding) {
    if (loading == loading_ && note == partialNote_) return;
    loading_ = loading;
    partialNote_ = note;
    if (form_ == BodyLayout::Form::pending) showPending();
    Q_EMIT changed();
    return;
  }
  const std::uint64_t generation = ++generation_;
  latest_->store(generation);
  loading_ = loading;
  partialNote_ = note;
  size_ = captured.size;
  inputType_ = contentType;
  inputEncoding_ = encoding;
  auto input = std::make_shared<const CapturedBody>(std::move(captured));
  input_ = input;
  image_ = QImage();
  text_.reset();
  finishing_ = false;
  lines_.clear();
  if (input->data.empty()) {
    // Nothing to lay out: no body, or its bytes are not here.
    form_ = input->size == 0 ? BodyLayout::Form::empty : BodyLayout::Form::pending;
    if (form_ == BodyLayout::Form::empty) {
      state_ = State::Placeholder;
      placeholder_ = qt(emptyBodyText());
    } else {
      showPending();
    }
    Q_EMIT changed();
    Q_EMIT laidOut();
    return;
  }
  state_ = State::Working;
  placeholder_.clear();
  Q_EMIT changed();
  QPointer<BodyViewModel> self(this);
  pool_.start([self, latest = latest_, generation, input = std::move(input), contentType = std::move(contentType),
               headers = std::move(headers)] {
    const CapturedBody& captured = *input;
    if (latest->load() != generation) return;
    const auto post = [&](std::shared_ptr<Result> result) {
      QMetaObject::invokeMethod(
          QCoreApplication::instance(),
          [self, generation, result] {
            if (self) self->apply(generation, result);
          },
          Qt::QueuedConnection);
    };
    if (std::optional<BodyLayout> first = previewBody(captured, contentType, headers)) {
      auto result = std::make_shared<Result>();
      result->layout = std::move(*first);
      result->preview = true;
      post(result);
      if (latest->load() != generation) return;
    }
    auto result = std::make_shared<Result>();
    result->layout = layOutBody(captured, contentType, headers);
    if (result->layout.form == BodyLayout::Form::image && latest->load() == generation) {
      result->image = decodeImage(result->layout.imageBytes);
      result->layout.imageBytes.clear();
    }
    post(result);
  });
}

void BodyViewModel::showPending() {
  state_ = loading_ ? State::Progress : State::Placeholder;
  placeholder_ = loading_ ? QString() : qt(notCapturedBodyText(size_));
}

void BodyViewModel::apply(std::uint64_t generation, std::shared_ptr<Result> result) {
  // Another body was given while this one was laid out.
  if (generation != generation_) return;
  BodyLayout& layout = result->layout;
  const bool firstPageShown = finishing_;
  finishing_ = result->preview;
  if (result->preview) {
    lines_.setLines(std::make_shared<const std::string>(std::move(layout.text)), std::move(layout.lines), false);
    state_ = State::Lines;
    placeholder_.clear();
    Q_EMIT changed();
    return;
  }
  form_ = layout.form;
  switch (layout.form) {
    case BodyLayout::Form::empty:
      state_ = State::Placeholder;
      placeholder_ = qt(emptyBodyText());
      break;
    case BodyLayout::Form::pending: showPending(); break;
    case BodyLayout::Form::json:
    case BodyLayout::Form::text: {
      auto text = std::make_shared<const std::string>(std::move(layout.text));
      text_ = text;
      if (firstPageShown) {
        lines_.continueWith(std::move(text), std::move(layout.lines), layout.coloured);
      } else {
        lines_.setLines(std::move(text), std::move(layout.lines), layout.coloured);
      }
      state_ = State::Lines;
      placeholder_.clear();
      break;
    }
    case BodyLayout::Form::image:
      if (result->image.isNull()) {
        state_ = State::Placeholder;
        placeholder_ = qt(undecodableImageText(layout.size));
      } else {
        image_ = std::move(result->image);
        state_ = State::Image;
        placeholder_.clear();
      }
      break;
    case BodyLayout::Form::binary:
      state_ = State::Placeholder;
      placeholder_ = qt(binaryBodyText(layout.size, QLocale().groupSeparator().toStdString()));
      break;
  }
  // A first page whose whole turned out to be no text.
  if (state_ != State::Lines) lines_.clear();
  Q_EMIT changed();
  Q_EMIT laidOut();
}

QString BodyViewModel::copyTitle() const { return copied_.shown() ? QStringLiteral("Copied") : QStringLiteral("Copy"); }

void BodyViewModel::copy() {
  if (!canCopy()) return;
  copied_.copy(later_, QString::fromStdString(*text_));
}

void BodyViewModel::flush() {
  pool_.waitForDone();
  QCoreApplication::sendPostedEvents();
  lines_.finishInserting();
}

}  // namespace corvane
