#pragma once
// The colours of a variable field's references, laid on the field's own text document by a
// QSyntaxHighlighter: while the field is not being edited (`active`), each {{name}} reference is
// drawn in the accent colours when the field's variables resolve it and in red when they do not
// (or when the field has none); while it is edited, nothing is coloured. `tooltip` is the text
// with its references resolved (the raw text without variables). The field's QML hands the kit
// tones of the references' inks and fills and binds `active` to its focus; the highlighter draws
// the tones in the colours the kit's palette gives them in the engine's appearance, and colours the
// text again when the appearance changes.

#include <QtQml/qqmlregistration.h>
#include <QColor>
#include <QObject>
#include <QPointer>
#include <QQuickTextDocument>
#include <QSyntaxHighlighter>

#include "corvane/app/inspector/composerkit/ComposerVariables.hpp"
#include "corvane/app/kit/ControlStyles.hpp"
#include "corvane/app/kit/Tone.hpp"

namespace corvane {

class VariableHighlight : public AppearanceFollower {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QQuickTextDocument* document READ document WRITE setDocument NOTIFY documentChanged)
  Q_PROPERTY(ComposerVariables* variables READ variables WRITE setVariables NOTIFY variablesChanged)
  Q_PROPERTY(bool active READ active WRITE setActive NOTIFY activeChanged)
  Q_PROPERTY(corvane::tones::Tone resolvedTone READ resolvedTone WRITE setResolvedTone NOTIFY tonesChanged)
  Q_PROPERTY(corvane::tones::Tone resolvedFill READ resolvedFill WRITE setResolvedFill NOTIFY tonesChanged)
  Q_PROPERTY(corvane::tones::Tone undefinedTone READ undefinedTone WRITE setUndefinedTone NOTIFY tonesChanged)
  Q_PROPERTY(corvane::tones::Tone undefinedFill READ undefinedFill WRITE setUndefinedFill NOTIFY tonesChanged)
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
  Tone resolvedTone() const { return resolved_.ink; }
  Tone resolvedFill() const { return resolved_.fill; }
  Tone undefinedTone() const { return undefined_.ink; }
  Tone undefinedFill() const { return undefined_.fill; }
  void setResolvedTone(Tone tone) { setTone(resolved_.ink, tone); }
  void setResolvedFill(Tone tone) { setTone(resolved_.fill, tone); }
  void setUndefinedTone(Tone tone) { setTone(undefined_.ink, tone); }
  void setUndefinedFill(Tone tone) { setTone(undefined_.fill, tone); }
  int revision() const { return revision_; }

  QString tooltip() const;

 Q_SIGNALS:
  void documentChanged();
  void variablesChanged();
  void activeChanged();
  void tonesChanged();
  void tooltipChanged();

 private:
  class Highlighter;
  // A reference's ink and fill, as tones and as the colours of the current appearance.
  struct Look {
    Tone ink = Tone::Primary;
    Tone fill = Tone::Clear;
    QColor inkColor;
    QColor fillColor;
  };
  void rehighlight();
  void setTone(Tone& field, Tone tone);
  // Works the colours out for the appearance and colours the text again when they changed.
  void recompute() override;

  QPointer<QQuickTextDocument> document_;
  QPointer<ComposerVariables> variables_;
  QMetaObject::Connection variablesConnection_;
  QMetaObject::Connection documentConnection_;
  // A child of this object, on the field's document (which may go first).
  Highlighter* highlighter_ = nullptr;
  bool active_ = true;
  int revision_ = 0;
  Look resolved_;
  Look undefined_;
};

}  // namespace corvane
