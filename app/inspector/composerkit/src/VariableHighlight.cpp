#include "corvane/app/inspector/composerkit/VariableHighlight.hpp"

#include <QTextCharFormat>
#include <QTextDocument>

#include "corvane/app/kit/Palette.hpp"

namespace corvane {

class VariableHighlight::Highlighter final : public QSyntaxHighlighter {
 public:
  explicit Highlighter(VariableHighlight& owner) : QSyntaxHighlighter(static_cast<QObject*>(&owner)), owner_(owner) {}

 protected:
  void highlightBlock(const QString& text) override {
    if (!owner_.active_) return;
    const ComposerVariables* variables = owner_.variables_;
    for (const ReferenceRun& run : referenceRuns(text, variables ? variables->resolver() : nullptr)) {
      QTextCharFormat format;
      const Look& look = run.resolved ? owner_.resolved_ : owner_.undefined_;
      format.setForeground(look.inkColor);
      format.setBackground(look.fillColor);
      setFormat(run.start, run.length, format);
    }
  }

 private:
  const VariableHighlight& owner_;
};

VariableHighlight::VariableHighlight(QObject* parent) : AppearanceFollower(parent) { recompute(); }

VariableHighlight::~VariableHighlight() = default;

void VariableHighlight::setDocument(QQuickTextDocument* document) {
  if (document == document_) return;
  QObject::disconnect(documentConnection_);
  document_ = document;
  delete highlighter_;
  highlighter_ = nullptr;
  if (document && document->textDocument()) {
    highlighter_ = new Highlighter(*this);
    highlighter_->setDocument(document->textDocument());
    documentConnection_ =
        connect(document->textDocument(), &QTextDocument::contentsChanged, this, &VariableHighlight::tooltipChanged);
  }
  Q_EMIT documentChanged();
  Q_EMIT tooltipChanged();
}

void VariableHighlight::setVariables(ComposerVariables* variables) {
  if (variables == variables_) return;
  QObject::disconnect(variablesConnection_);
  variables_ = variables;
  if (variables) {
    variablesConnection_ = connect(variables, &ComposerVariables::changed, this, [this] {
      ++revision_;
      Q_EMIT variablesChanged();
      Q_EMIT tooltipChanged();
      rehighlight();
    });
  }
  ++revision_;
  Q_EMIT variablesChanged();
  Q_EMIT tooltipChanged();
  rehighlight();
}

void VariableHighlight::setActive(bool active) {
  if (active == active_) return;
  active_ = active;
  Q_EMIT activeChanged();
  rehighlight();
}

void VariableHighlight::setTone(Tone& field, Tone tone) {
  if (tone == field) return;
  field = tone;
  Q_EMIT tonesChanged();
  recompute();
}

void VariableHighlight::recompute() {
  bool differs = false;
  for (Look* look : {&resolved_, &undefined_}) {
    const QColor ink = Palette::toneColorFor(look->ink, appearance());
    const QColor fill = Palette::toneColorFor(look->fill, appearance());
    differs = differs || ink != look->inkColor || fill != look->fillColor;
    look->inkColor = ink;
    look->fillColor = fill;
  }
  if (differs) rehighlight();
}

QString VariableHighlight::tooltip() const {
  if (!document_ || !document_->textDocument()) return {};
  return resolvedText(document_->textDocument()->toPlainText(), variables_ ? variables_->resolver() : nullptr);
}

void VariableHighlight::rehighlight() {
  if (highlighter_) highlighter_->rehighlight();
}

}  // namespace corvane
