#include "corvane/app/inspector/composerkit/ComposerVariables.hpp"

#include <variant>

namespace corvane {

std::vector<ReferenceRun> referenceRuns(const QString& text, const VariableResolver* resolver) {
  std::vector<ReferenceRun> runs;
  if (!text.contains(QStringLiteral("{{"))) return runs;
  const std::string utf8 = text.toStdString();
  int position = 0;
  for (const VariableSyntax::Segment& segment : VariableSyntax::segments(utf8)) {
    if (const auto* literal = std::get_if<VariableSyntax::Text>(&segment)) {
      position += static_cast<int>(QString::fromStdString(literal->text).size());
      continue;
    }
    const auto& reference = std::get<VariableSyntax::Reference>(segment);
    const int length = static_cast<int>(QString::fromStdString(reference.raw).size());
    const bool resolved = resolver != nullptr && resolver->source(reference.name) != VariableSource::undefined;
    runs.push_back({position, length, resolved});
    position += length;
  }
  return runs;
}

QString resolvedText(const QString& text, const VariableResolver* resolver) {
  if (resolver == nullptr) return text;
  return QString::fromStdString(resolver->resolve(text.toStdString()).text);
}

void ComposerVariables::setResolver(std::optional<VariableResolver> resolver) {
  resolver_ = std::move(resolver);
  Q_EMIT changed();
}

}  // namespace corvane
