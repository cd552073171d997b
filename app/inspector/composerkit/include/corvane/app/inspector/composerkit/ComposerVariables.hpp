#pragma once
// The variables a Composer view resolves references with: the draft's resolver, built once per
// change of the draft or of a variable layer and handed to the URL field, the pair tables and the
// variables panel alike; or none, where the view is given no resolver (the form fields, the
// variable sheets), so every reference shows as undefined and a tooltip shows the raw text.

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QString>
#include <optional>
#include <string_view>
#include <vector>

#include "corvane/app/inspector/composer/VariableResolver.hpp"

namespace corvane {

// One reference of a text in UTF-16 positions (a QML text's own), and whether it resolves.
struct ReferenceRun {
  int start = 0;
  int length = 0;
  bool resolved = false;
  bool operator==(const ReferenceRun&) const = default;
};

// The references of `text`, in order; a reference resolves when the resolver names a source
// for it (a `$` name only when its value is generated). Without a resolver none resolves.
std::vector<ReferenceRun> referenceRuns(const QString& text, const VariableResolver* resolver);
// `text` with its references replaced; without a resolver `text` itself.
QString resolvedText(const QString& text, const VariableResolver* resolver);

class ComposerVariables : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Made by the Composer's view models.")

 public:
  using QObject::QObject;

  const VariableResolver* resolver() const { return resolver_ ? &*resolver_ : nullptr; }
  // A new resolver (the variables may have changed even where the values compare equal).
  void setResolver(std::optional<VariableResolver> resolver);

  Q_INVOKABLE QString resolved(const QString& text) const { return resolvedText(text, resolver()); }

 Q_SIGNALS:
  void changed();

 private:
  std::optional<VariableResolver> resolver_;
};

}  // namespace corvane
