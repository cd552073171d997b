#pragma once
// The colours of a variable field's references, laid on the field's own text document by a
// QSyntaxHighlighter: while the field is not being edited (`active`), each {{name}} reference is
// drawn in the accent colours when the field's variables resolve it and in red when they do not
// (or when the field has none); while it is edited, nothing is coloured. `tooltip` is the text
// with its references resolved (the raw text without variables). The field's QML binds the
// colours from ComposerLook and `active` to its focus.

#include <QtQml/qqmlregistration.h>
#include <QColor>
#include <QObject>
#include <QPointer>
#include <QQuickTextDocument>
#include <QSyntaxHighlighter>

#include "corvane/app/inspector/composerkit/ComposerVariables.hpp"

namespace corvane {

class VariableHighlight : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QQuickTextDocument* document READ document WRITE setDocument NOTIFY documentChanged)
  Q_PROPERTY(ComposerVariables* variables READ variables WRITE setVariables NOTIFY variablesChanged)
  Q_PROPERTY(bool active READ active WRITE setActive NOTIFY activeChanged)
  Q_PROPERTY(QColor resolvedColor MEMBER resolvedColor_ WRITE setResolvedColor NOTIFY coloursChanged)
  Q_PROPERTY(QColor resolvedFill MEMBER resolvedFill_ WRITE setResolvedFill NOTIFY coloursChanged)
  Q_PROPERTY(QColor undefinedColor MEMBER undefinedColor_ WRITE setUndefinedColor NOTIFY coloursChanged)
  Q_PROPERTY(QColor undefinedFill MEMBER undefinedFill_ WRITE setUndefinedFill NOTIFY coloursChanged)
  // Grows whenever the variables change, so a tooltip binding reads them again.
  Q_PROPERTY(int revision READ revision NOTIFY variablesChanged)
  // The document's text with its references resolved, read afresh at each change of either.
  Q_PROPERTY(QString tooltip READ tooltip NOTIFY tooltipChanged)

 public:
  explicit VariableHighlight(QObject* parent = nullptr);
  ~VariableHighlight() override;

  QQuickTextDocument* document() const { return document_; }
  void setDocument(QQuickTextDocument* document);
  ComposerVariables* variables() const { return variables_; }
  void setVariables(ComposerVariables* variables);
  bool active() const { return active_; }
  void setActive(bool active);
  void setResolvedColor(const QColor& color) { setColour(resolvedColor_, color); }
  void setResolvedFill(const QColor& color) { setColour(resolvedFill_, color); }
  void setUndefinedColor(const QColor& color) { setColour(undefinedColor_, color); }
  void setUndefinedFill(const QColor& color) { setColour(undefinedFill_, color); }
  int revision() const { return revision_; }

  QString tooltip() const;

 Q_SIGNALS:
  void documentChanged();
  void variablesChanged();
  void activeChanged();
  void coloursChanged();
  void tooltipChanged();

 private:
  class Highlighter;
  void rehighlight();
  void setColour(QColor& field, const QColor& color);

  QPointer<QQuickTextDocument> document_;
  QPointer<ComposerVariables> variables_;
  QMetaObject::Connection variablesConnection_;
  QMetaObject::Connection documentConnection_;
  // A child of this object, on the field's document (which may go first).
  Highlighter* highlighter_ = nullptr;
  bool active_ = true;
  int revision_ = 0;
  QColor resolvedColor_;
  QColor resolvedFill_;
  QColor undefinedColor_;
  QColor undefinedFill_;
};

}  // namespace corvane
