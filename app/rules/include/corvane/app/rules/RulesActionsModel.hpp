#pragma once
// The Rules toolbar's "Presets" and "File" menus and the inline import entry, over the rule
// tools' RulesActions and RulesImportFlow: the preset entries as the list stands, export to the
// file the environment's save panel picks, import from the file its open panel picks with the
// Replace / Merge / Cancel confirmation, and the one notice that reports each outcome (an import's
// first, then the menus'). Main thread.

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <memory>

#include "corvane/app/kit/Tone.hpp"
#include "corvane/app/rules/RulesEnvironment.hpp"

namespace corvane {

class RulesActions;
class RulesImportFlow;

class RulesActionsModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Made by the rules views' models.")
  Q_PROPERTY(bool glow READ glow NOTIFY changed)
  // The menus' tint: the accent in the glowing style.
  Q_PROPERTY(corvane::tones::Tone menuTint READ menuTint NOTIFY changed)
  Q_PROPERTY(QString presetsTitle READ presetsTitle CONSTANT)
  Q_PROPERTY(QString presetsHelp READ presetsHelp CONSTANT)
  Q_PROPERTY(QString fileTitle READ fileTitle CONSTANT)
  Q_PROPERTY(QString fileHelp READ fileHelp CONSTANT)
  Q_PROPERTY(QString exportTitle READ exportTitle CONSTANT)
  Q_PROPERTY(QString importTitle READ importTitle CONSTANT)
  Q_PROPERTY(bool canExport READ canExport NOTIFY changed)
  // [{ label, help, withdraws }], one per built-in preset, in order.
  Q_PROPERTY(QVariantList presets READ presets NOTIFY changed)
  Q_PROPERTY(QString entryTitle READ entryTitle NOTIFY changed)
  Q_PROPERTY(QString entrySubtitle READ entrySubtitle NOTIFY changed)
  Q_PROPERTY(bool entryRaised READ entryRaised NOTIFY changed)
  Q_PROPERTY(QString entryButtonTitle READ entryButtonTitle CONSTANT)
  Q_PROPERTY(QString entryAccessibleName READ entryAccessibleName CONSTANT)
  Q_PROPERTY(bool showsNotice READ showsNotice NOTIFY changed)
  Q_PROPERTY(QString noticeTitle READ noticeTitle NOTIFY changed)
  Q_PROPERTY(QString noticeMessage READ noticeMessage NOTIFY changed)
  Q_PROPERTY(QString noticeButtonTitle READ noticeButtonTitle CONSTANT)
  Q_PROPERTY(bool showsConfirmation READ showsConfirmation NOTIFY changed)
  Q_PROPERTY(QString confirmationTitle READ confirmationTitle NOTIFY changed)
  Q_PROPERTY(QString confirmationMessage READ confirmationMessage NOTIFY changed)
  Q_PROPERTY(QString replaceTitle READ replaceTitle NOTIFY changed)
  Q_PROPERTY(QString mergeTitle READ mergeTitle NOTIFY changed)
  Q_PROPERTY(QString cancelTitle READ cancelTitle NOTIFY changed)

 public:
  explicit RulesActionsModel(RulesEnvironment* environment, QObject* parent = nullptr);
  ~RulesActionsModel() override;

  bool glow() const;
  Tone menuTint() const { return glow() ? Tone::Accent : Tone::Primary; }
  QString presetsTitle() const;
  QString presetsHelp() const;
  QString fileTitle() const;
  QString fileHelp() const;
  QString exportTitle() const;
  QString importTitle() const;
  bool canExport() const;
  QVariantList presets() const;
  QString entryTitle() const;
  QString entrySubtitle() const;
  bool entryRaised() const;
  QString entryButtonTitle() const;
  QString entryAccessibleName() const;
  bool showsNotice() const;
  QString noticeTitle() const;
  QString noticeMessage() const;
  QString noticeButtonTitle() const { return QStringLiteral("OK"); }
  bool showsConfirmation() const;
  QString confirmationTitle() const;
  QString confirmationMessage() const;
  QString replaceTitle() const;
  QString mergeTitle() const;
  QString cancelTitle() const;

  // Adds the preset of that entry, or takes it back when the entry says so.
  Q_INVOKABLE void choosePreset(int index);
  // Asks the environment for a file and writes the user's rules to it.
  Q_INVOKABLE void exportAll();
  // Asks the environment for a file and reads it; a readable one waits for confirmImport.
  Q_INVOKABLE void startImport();
  // Replace (merge false) or Merge (merge true) the waiting import.
  Q_INVOKABLE void confirmImport(bool merge);
  Q_INVOKABLE void cancelImport();
  Q_INVOKABLE void dismissNotice();

 Q_SIGNALS:
  void changed();

 private:
  class ClientList;

  QPointer<RulesEnvironment> environment_;
  std::unique_ptr<ClientList> client_;
  std::unique_ptr<RulesActions> actions_;
  std::unique_ptr<RulesImportFlow> import_;
};

}  // namespace corvane
