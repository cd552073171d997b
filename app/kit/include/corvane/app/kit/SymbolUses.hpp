#pragma once
// The symbol names the application's tables can give, table by table (the sections' symbols, the
// tray label's, the computer's ...), so one check can require every one to have its icon in
// SymbolIcons' table: the tests run it (app/shell/main's ApplicationSymbols) and so does the
// screenshot command. An area adds its table with one `add` line in applicationSymbolUses()
// (app/shell/main/ApplicationSymbols.cpp).

#include <QString>
#include <QStringList>
#include <vector>

namespace corvane {

struct SymbolTable {
  QString table;  // where the names come from, e.g. "AppSection"
  QStringList names;
};

class SymbolUses {
 public:
  SymbolUses& add(const QString& table, const QStringList& names);
  const std::vector<SymbolTable>& tables() const { return tables_; }
  // "<table>: <name>" for every name SymbolIcons' table lacks, in the order added.
  QStringList unresolved() const;

 private:
  std::vector<SymbolTable> tables_;
};

// The symbols the kit's own controls use.
QStringList kitSymbolNames();

}  // namespace corvane
