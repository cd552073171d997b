#include "corvane/app/inspector/streams/StreamJsonHighlighter.hpp"

#include <QQuickTextDocument>
#include <QTextDocument>

#include "corvane/app/inspector/data/JSONPretty.hpp"

namespace corvane {

class StreamJsonHighlighter::Highlighter final : public QSyntaxHighlighter {
 public:
  Highlighter(StreamJsonHighlighter& owner, QTextDocument* document) : QSyntaxHighlighter(document), owner_(owner) {}

 protected:
  void highlightBlock(const QString& text) override { owner_.colourLine(*this, text); }

 private:
  // QSyntaxHighlighter's setFormat is protected; the owner colours through this.
  friend class StreamJsonHighlighter;
  StreamJsonHighlighter& owner_;
};

StreamJsonHighlighter::StreamJsonHighlighter(QObject* parent) : QObject(parent) {}

StreamJsonHighlighter::~StreamJsonHighlighter() { delete highlighter_.data(); }

void StreamJsonHighlighter::setDocument(QQuickTextDocument* document) {
  if (document == document_) return;
  document_ = document;
  setTextDocument(document ? document->textDocument() : nullptr);
}

void StreamJsonHighlighter::setTextDocument(QTextDocument* document) {
  delete highlighter_.data();
  highlighter_ = document ? new Highlighter(*this, document) : nullptr;
  Q_EMIT changed();
}

void StreamJsonHighlighter::setActive(bool active) {
  if (active == active_) return;
  active_ = active;
  again();
}

void StreamJsonHighlighter::setKeyColor(const QColor& color) {
  keyColor_ = color;
  again();
}
void StreamJsonHighlighter::setStringColor(const QColor& color) {
  stringColor_ = color;
  again();
}
void StreamJsonHighlighter::setNumberColor(const QColor& color) {
  numberColor_ = color;
  again();
}
void StreamJsonHighlighter::setLiteralColor(const QColor& color) {
  literalColor_ = color;
  again();
}
void StreamJsonHighlighter::setPunctuationColor(const QColor& color) {
  punctuationColor_ = color;
  again();
}

void StreamJsonHighlighter::again() {
  if (highlighter_) highlighter_->rehighlight();
  Q_EMIT changed();
}

void StreamJsonHighlighter::colourLine(QSyntaxHighlighter& highlighter, const QString& line) const {
  if (!active_) return;
  auto& self = static_cast<Highlighter&>(highlighter);
  const std::string utf8 = line.toStdString();
  int at = 0;
  for (const JSONPretty::Token& token : JSONPretty::tokenize(utf8)) {
    // Positions count UTF-16 units, as the line does.
    const int length = static_cast<int>(QString::fromStdString(token.text).size());
    QColor color;
    switch (token.kind) {
      case JSONPretty::TokenKind::key: color = keyColor_; break;
      case JSONPretty::TokenKind::string: color = stringColor_; break;
      case JSONPretty::TokenKind::number: color = numberColor_; break;
      case JSONPretty::TokenKind::literal: color = literalColor_; break;
      case JSONPretty::TokenKind::punctuation: color = punctuationColor_; break;
      case JSONPretty::TokenKind::whitespace: break;
    }
    if (color.isValid()) self.setFormat(at, length, color);
    at += length;
  }
}

}  // namespace corvane
