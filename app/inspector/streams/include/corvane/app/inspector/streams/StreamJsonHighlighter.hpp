#pragma once
// Colours the tokens of laid-out JSON in a text view's document (keys, strings, numbers,
// literals, punctuation), each in the colour the view gives, so a frame's JSON payload reads as
// the body views show JSON. The text itself stays plain: nothing of it is read as markup. Lines
// are coloured one at a time, as the layout puts one value on each. Main thread.

#include <QtQml/qqmlregistration.h>
#include <QColor>
#include <QObject>
#include <QPointer>
#include <QQuickTextDocument>
#include <QSyntaxHighlighter>

class QTextDocument;

namespace corvane {

class StreamJsonHighlighter : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QQuickTextDocument* document READ document WRITE setDocument NOTIFY changed)
  // Off: the text keeps its one colour.
  Q_PROPERTY(bool active READ active WRITE setActive NOTIFY changed)
  Q_PROPERTY(QColor keyColor MEMBER keyColor_ WRITE setKeyColor NOTIFY changed)
  Q_PROPERTY(QColor stringColor MEMBER stringColor_ WRITE setStringColor NOTIFY changed)
  Q_PROPERTY(QColor numberColor MEMBER numberColor_ WRITE setNumberColor NOTIFY changed)
  Q_PROPERTY(QColor literalColor MEMBER literalColor_ WRITE setLiteralColor NOTIFY changed)
  Q_PROPERTY(QColor punctuationColor MEMBER punctuationColor_ WRITE setPunctuationColor NOTIFY changed)

 public:
  explicit StreamJsonHighlighter(QObject* parent = nullptr);
  ~StreamJsonHighlighter() override;

  QQuickTextDocument* document() const { return document_; }
  void setDocument(QQuickTextDocument* document);
  // The same on a plain document (tests).
  void setTextDocument(QTextDocument* document);
  bool active() const { return active_; }
  void setActive(bool active);
  void setKeyColor(const QColor& color);
  void setStringColor(const QColor& color);
  void setNumberColor(const QColor& color);
  void setLiteralColor(const QColor& color);
  void setPunctuationColor(const QColor& color);

 Q_SIGNALS:
  void changed();

 private:
  class Highlighter;
  friend class Highlighter;
  void colourLine(QSyntaxHighlighter& highlighter, const QString& line) const;
  void again();

  QPointer<QQuickTextDocument> document_;
  // Owned by its document, which may go first (a list row's text view).
  QPointer<QSyntaxHighlighter> highlighter_;
  bool active_ = false;
  QColor keyColor_;
  QColor stringColor_;
  QColor numberColor_;
  QColor literalColor_;
  QColor punctuationColor_;
};

}  // namespace corvane
