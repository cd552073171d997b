#include "corvane/app/kit/SymbolUses.hpp"

#include "corvane/app/kit/SymbolIcons.hpp"

namespace corvane {

SymbolUses& SymbolUses::add(const QString& table, const QStringList& names) {
  tables_.push_back({table, names});
  return *this;
}

QStringList SymbolUses::unresolved() const {
  QStringList missing;
  for (const SymbolTable& table : tables_) {
    for (const QString& name : table.names) {
      if (!SymbolIcons::has(name)) missing.append(table.table + QLatin1String(": ") + name);
    }
  }
  return missing;
}

QStringList kitSymbolNames() {
  return {QStringLiteral("checkmark"),
          QStringLiteral("xmark"),
          QStringLiteral("magnifyingglass"),
          QStringLiteral("power"),
          QStringLiteral("macwindow"),
          QStringLiteral("exclamationmark.triangle"),
          QStringLiteral("xmark.circle.fill"),
          QStringLiteral("arrow.triangle.2.circlepath"),
          QStringLiteral("lock.shield.fill"),
          QStringLiteral("airplane"),
          QString::fromLatin1(SymbolIcons::fallbackName)};
}

}  // namespace corvane
