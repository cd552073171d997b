#include "ApplicationSymbols.hpp"

#include "corvane/app/shell/AppSection.hpp"
#include "corvane/app/shell/MenuCommands.hpp"

namespace corvane::program {

SymbolUses applicationSymbolUses() {
  SymbolUses uses;
  uses.add(QStringLiteral("kit controls"), kitSymbolNames());
  QStringList sections;
  for (AppSection section : allSections()) sections.push_back(QString::fromUtf8(symbol(section).data()));
  uses.add(QStringLiteral("AppSection"), sections);
  QStringList label;
  for (const ProtectionStatus& status :
       {ProtectionStatus(ProtectionStatus::Case::problem), ProtectionStatus(ProtectionStatus::Case::notInstalled),
        ProtectionStatus(ProtectionStatus::Case::needsApproval), ProtectionStatus(ProtectionStatus::Case::restartRequired),
        ProtectionStatus(ProtectionStatus::Case::off), ProtectionStatus(ProtectionStatus::Case::connecting),
        ProtectionStatus(ProtectionStatus::Case::protected_), ProtectionStatus(ProtectionStatus::Case::travel),
        ProtectionStatus(ProtectionStatus::Case::locked)}) {
    label.push_back(QString::fromUtf8(menuBarSymbol(0, status).data()));
  }
  label.push_back(QString::fromUtf8(menuBarSymbol(1, ProtectionStatus::Case::off).data()));
  label.removeDuplicates();
  uses.add(QStringLiteral("menu-bar label"), label);
  uses.add(QStringLiteral("prompt view"),
           {"clock", "sparkle", "checkmark.seal", "exclamationmark.triangle", "terminal"});
  // Tables whose code does not exist yet, written out; each literal list gives way to the table's
  // own when that table is written.
  uses.add(QStringLiteral("Mac model"),
           {"macbook", "laptopcomputer", "desktopcomputer", "macstudio", "macmini", "macpro.gen3"});
  return uses;
}

}  // namespace corvane::program
