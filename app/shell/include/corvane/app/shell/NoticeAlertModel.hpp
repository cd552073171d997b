#pragma once
// The view model of a notice alert (NoticeAlert.qml): its symbol and tone by style, title, text and
// buttons, the first of which is the default. A choice is taken once; the model then says which
// button ended the alert. Main thread.

#include <QObject>
#include <QString>
#include <QStringList>
#include <optional>
#include <string_view>

#include "corvane/app/kit/Tone.hpp"
#include "corvane/app/shell/NoticeAlert.hpp"

namespace corvane {

// The symbol and its tone for an alert's style.
std::string_view noticeAlertSymbol(NoticeAlert::Style style);
Tone noticeAlertTone(NoticeAlert::Style style);

class NoticeAlertModel : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString title READ title CONSTANT)
  Q_PROPERTY(QString message READ message CONSTANT)
  Q_PROPERTY(QString symbol READ symbol CONSTANT)
  Q_PROPERTY(corvane::tones::Tone symbolTone READ symbolTone CONSTANT)
  Q_PROPERTY(QStringList buttons READ buttons CONSTANT)
  // The button Escape and closing the window stand for: "Close", else the last.
  Q_PROPERTY(int closeButton READ closeButton CONSTANT)
  Q_PROPERTY(bool answered READ answered NOTIFY answeredChanged)

 public:
  explicit NoticeAlertModel(NoticeAlert alert, QObject* parent = nullptr);

  QString title() const;
  QString message() const;
  QString symbol() const;
  Tone symbolTone() const;
  QStringList buttons() const;
  int closeButton() const;
  bool answered() const { return answer_.has_value(); }
  const std::optional<int>& answer() const { return answer_; }

  // Ends the alert with the button at `index`; a second choice, or an index of no button, does
  // nothing.
  Q_INVOKABLE void choose(int index);

 Q_SIGNALS:
  void answeredChanged();
  void chosen(int index);

 private:
  NoticeAlert alert_;
  std::optional<int> answer_;
};

}  // namespace corvane
