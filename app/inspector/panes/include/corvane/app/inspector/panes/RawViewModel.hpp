#pragma once
// The raw view's model: a message written out as HTTP/1 text, in lines for a ListView (a long text
// is cut into lines on a worker thread), and whether its body is still on its way.

#include <QObject>
#include <QString>
#include <QThreadPool>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "corvane/app/inspector/panes/PaneLater.hpp"
#include "corvane/app/inspector/panes/TextLinesModel.hpp"

namespace corvane {

class RawViewModel : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool loading READ loading NOTIFY changed)
  Q_PROPERTY(bool working READ working NOTIFY changed)
  Q_PROPERTY(corvane::TextLinesModel* lines READ lines CONSTANT)
  Q_PROPERTY(QString copyTitle READ copyTitle NOTIFY changed)

 public:
  // Texts up to this many bytes are cut into lines at once.
  static constexpr std::size_t inlineLimit = 65'536;

  explicit RawViewModel(QObject* parent = nullptr);
  ~RawViewModel() override;

  void show(std::string text, bool loading);

  bool loading() const { return loading_; }
  bool working() const { return working_; }
  TextLinesModel* lines() { return &lines_; }
  const std::string& text() const { return text_; }
  QString copyTitle() const;

  // The copy button's scheduler for its "Copied" time (tests give their own).
  void setLater(PaneLater later) { later_ = std::move(later); }

  // Puts the whole text on the clipboard.
  Q_INVOKABLE void copy();
  void flush();

 Q_SIGNALS:
  void changed();

 private:
  PaneLater later_ = timerLater(this);
  CopiedWord copied_{[this] { Q_EMIT changed(); }};
  QThreadPool pool_;
  std::uint64_t generation_ = 0;
  std::shared_ptr<std::atomic<std::uint64_t>> latest_ = std::make_shared<std::atomic<std::uint64_t>>(0);
  std::string text_;
  bool shownOnce_ = false;
  bool loading_ = false;
  bool working_ = false;
  TextLinesModel lines_;
};

}  // namespace corvane
