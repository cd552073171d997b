#pragma once
// The body view's model. A body is laid out on a worker thread (content coding undone, JSON
// re-indented and tokenised, lines cut, a picture decoded under an allocation limit) and shown when
// it is ready; until then the view shows that it is working. The same body given again is not
// laid out again.

#include <QtQml/qqmlregistration.h>
#include <QImage>
#include <QObject>
#include <QString>
#include <QThreadPool>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "corvane/app/inspector/panes/BodyLayout.hpp"
#include "corvane/app/inspector/panes/PaneLater.hpp"
#include "corvane/app/inspector/panes/TextLinesModel.hpp"

namespace corvane {

class BodyViewModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Made by the pane that shows the body.")
  Q_PROPERTY(State state READ state NOTIFY changed)
  Q_PROPERTY(QString placeholderText READ placeholderText NOTIFY changed)
  Q_PROPERTY(QString partialNote READ partialNote NOTIFY changed)
  Q_PROPERTY(bool hasPartialNote READ hasPartialNote NOTIFY changed)
  Q_PROPERTY(corvane::TextLinesModel* lines READ lines CONSTANT)
  Q_PROPERTY(QImage image READ image NOTIFY changed)
  Q_PROPERTY(bool canCopy READ canCopy NOTIFY changed)
  Q_PROPERTY(QString copyTitle READ copyTitle NOTIFY changed)
  // The first page of a large body is shown; the rest is being laid out.
  Q_PROPERTY(bool finishing READ finishing NOTIFY changed)

 public:
  // `placeholder`: one sentence; `progress`: bytes on their way; `working`: being laid out;
  // `lines`: JSON or text; `image`: a decoded picture.
  enum class State { Placeholder, Progress, Working, Lines, Image };
  Q_ENUM(State)

  // Pictures larger than this (decoded, in MiB) are not decoded.
  static constexpr int imageAllocationLimitMiB = 128;
  // The picture of `bytes`, or a null image when it cannot be decoded within the limit or is an
  // SVG that names files or addresses outside itself. Any thread.
  static QImage decodeImage(const std::vector<std::uint8_t>& bytes);

  explicit BodyViewModel(QObject* parent = nullptr);
  ~BodyViewModel() override;

  void show(CapturedBody captured, std::optional<std::string> contentType, std::vector<HTTPHeader> headers,
            bool loading);

  State state() const { return state_; }
  QString placeholderText() const { return placeholder_; }
  QString partialNote() const { return partialNote_; }
  bool hasPartialNote() const { return !partialNote_.isEmpty(); }
  TextLinesModel* lines() { return &lines_; }
  QImage image() const { return image_; }
  BodyLayout::Form form() const { return form_; }
  bool canCopy() const { return text_ && !text_->empty(); }
  QString copyTitle() const;
  bool finishing() const { return finishing_; }

  // The copy button's scheduler for its "Copied" time (tests give their own).
  void setLater(PaneLater later) { later_ = std::move(later); }

  // Puts the body's whole text on the clipboard.
  Q_INVOKABLE void copy();

  // Waits for the layout under way and shows it (tests and screens).
  void flush();

 Q_SIGNALS:
  void changed();
  // The whole body's layout finished and is shown.
  void laidOut();

 private:
  struct Result;
  void apply(std::uint64_t generation, std::shared_ptr<Result> result);
  void showPending();

  PaneLater later_ = timerLater(this);
  CopiedWord copied_{[this] { Q_EMIT changed(); }};
  QThreadPool pool_;
  std::uint64_t generation_ = 0;
  std::shared_ptr<std::atomic<std::uint64_t>> latest_ = std::make_shared<std::atomic<std::uint64_t>>(0);
  // What was last laid out (or is being), so the same body given again is not; shared with the
  // worker laying it out, so a large body is never copied for it.
  std::shared_ptr<const CapturedBody> input_;
  std::optional<std::string> inputType_;
  std::optional<std::string> inputEncoding_;

  State state_ = State::Placeholder;
  BodyLayout::Form form_ = BodyLayout::Form::empty;
  QString placeholder_;
  QString partialNote_;
  QImage image_;
  std::shared_ptr<const std::string> text_;
  bool loading_ = false;
  bool finishing_ = false;
  std::int64_t size_ = 0;
  TextLinesModel lines_;
};

}  // namespace corvane
