#include "ApplicationSymbols.hpp"

namespace corvane::program {

SymbolUses applicationSymbolUses() {
  SymbolUses uses;
  uses.add(QStringLiteral("kit controls"), kitSymbolNames());
  // Tables whose code does not exist yet, written out; each literal list gives way to the table's
  // own (say, every AppSection's symbol) when that table is written.
  uses.add(QStringLiteral("AppSection"),
           {"shield.lefthalf.filled", "globe.europe.africa", "point.3.connected.trianglepath.dotted",
            "square.grid.2x2", "list.bullet.rectangle", "camera", "arrow.down.left.circle",
            "gauge.with.dots.needle.33percent", "square.stack.3d.up", "cpu", "server.rack", "network",
            "doc.text.magnifyingglass", "gearshape"});
  uses.add(QStringLiteral("menu-bar label"),
           {"shield.lefthalf.filled.badge.checkmark", "shield.slash", "shield.lefthalf.filled", "airplane",
            "lock.shield.fill", "exclamationmark.shield.fill"});
  uses.add(QStringLiteral("Mac model"),
           {"macbook", "laptopcomputer", "desktopcomputer", "macstudio", "macmini", "macpro.gen3"});
  return uses;
}

}  // namespace corvane::program
