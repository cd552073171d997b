#include "ApplicationSymbols.hpp"

#include "corvane/app/inspector/detail/InspectorDetail.hpp"
#include "corvane/app/shell/AppSection.hpp"
#include "corvane/app/shell/MachineModel.hpp"
#include "corvane/app/shell/MenuCommands.hpp"
#include "corvane/app/shell/NoticeAlertModel.hpp"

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
        ProtectionStatus(ProtectionStatus::Case::needsApproval),
        ProtectionStatus(ProtectionStatus::Case::restartRequired), ProtectionStatus(ProtectionStatus::Case::off),
        ProtectionStatus(ProtectionStatus::Case::connecting), ProtectionStatus(ProtectionStatus::Case::protected_),
        ProtectionStatus(ProtectionStatus::Case::travel), ProtectionStatus(ProtectionStatus::Case::locked)}) {
    label.push_back(QString::fromUtf8(traySymbol(0, status).data()));
  }
  label.push_back(QString::fromUtf8(traySymbol(1, ProtectionStatus::Case::off).data()));
  label.removeDuplicates();
  uses.add(QStringLiteral("menu-bar label"), label);
  uses.add(QStringLiteral("tray panel"), {"camera.fill", "mic.fill", "globe", "list.bullet", "lock.fill", "airplane",
                                          "questionmark", "chevron.right", "arrow.triangle.2.circlepath"});
  uses.add(QStringLiteral("camera and microphone views"),
           {"camera", "camera.fill", "mic", "mic.fill", "camera.slash", "info.circle", "checkmark.seal",
            "questionmark.circle", "questionmark.app.dashed", "circle.fill"});
  uses.add(QStringLiteral("Processes section"),
           {"checkmark", "exclamationmark.triangle", "chevron.right", "cpu", "lock.shield", "arrow.up",
            "list.bullet.rectangle", "trash", "shield.lefthalf.filled"});
  uses.add(QStringLiteral("prompt view"),
           {"clock", "sparkle", "checkmark.seal", "exclamationmark.triangle", "terminal"});
  QStringList machine;
  for (std::string_view name : MachineModel::symbols)
    machine.push_back(QString::fromUtf8(name.data(), static_cast<int>(name.size())));
  uses.add(QStringLiteral("Mac model"), machine);
  QStringList alerts;
  for (NoticeAlert::Style style :
       {NoticeAlert::Style::informational, NoticeAlert::Style::warning, NoticeAlert::Style::critical}) {
    alerts.push_back(QString::fromUtf8(noticeAlertSymbol(style).data()));
  }
  uses.add(QStringLiteral("notice alert"), alerts);
  QStringList detail;
  for (const std::string& name : InspectorDetail::symbols()) detail.push_back(QString::fromStdString(name));
  uses.add(QStringLiteral("session detail"), detail);
  return uses;
}

}  // namespace corvane::program
