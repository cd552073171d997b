#include "corvane/app/inspector/composereditor/EditorStore.hpp"

#include <algorithm>

namespace corvane {

QString timeoutText(double seconds, const QLocale& locale) {
  QLocale plain = locale;
  plain.setNumberOptions(QLocale::OmitGroupSeparator);
  return plain.toString(seconds, 'g', 12);
}

std::optional<double> parseTimeout(const QString& text, const QLocale& locale) {
  bool ok = false;
  const double value = locale.toDouble(text.trimmed(), &ok);
  if (!ok || !std::isfinite(value)) return std::nullopt;
  return value;
}

const ComposerCollection* collectionHolding(const std::vector<ComposerCollection>& collections, const Uuid& id) {
  const auto holds = [&](const std::vector<ComposerRequest>& list) {
    return std::any_of(list.begin(), list.end(), [&](const ComposerRequest& r) { return r.id == id; });
  };
  for (const ComposerCollection& collection : collections) {
    if (holds(collection.requests)) return &collection;
    for (const ComposerFolder& folder : collection.folders) {
      if (holds(folder.requests)) return &collection;
    }
  }
  return nullptr;
}

}  // namespace corvane
