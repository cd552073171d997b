#pragma once
// The View menu: one command per visible section with its shortcut (Command as Ctrl), then the
// Mode picker, disabled while a profile forces the mode or locks the settings. Main thread.

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariantList>
#include <vector>

#include "corvane/app/modules/ManagedSettingsCenter.hpp"
#include "corvane/app/modules/ModuleManager.hpp"
#include "corvane/app/shell/AppModel.hpp"
#include "corvane/app/shell/InterfaceSettings.hpp"
#include "corvane/app/shell/MenuCommands.hpp"

namespace corvane {

class ViewMenuModel : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString title READ title CONSTANT)
  Q_PROPERTY(QVariantList commands READ commands NOTIFY commandsChanged)
  Q_PROPERTY(QString modeTitle READ modeTitle CONSTANT)
  Q_PROPERTY(QStringList modeItems READ modeItems CONSTANT)
  Q_PROPERTY(int modeIndex READ modeIndex NOTIFY modeIndexChanged)
  Q_PROPERTY(bool modePickerEnabled READ modePickerEnabled NOTIFY modePickerEnabledChanged)

 public:
  // Both are required and outlive the menu, as the model does (the root model's centres).
  struct Parts {
    // Its activations decide which sections have a command.
    ModuleManager* modules = nullptr;
    // A forced mode or locked settings disable the Mode picker.
    ManagedSettingsCenter* managed = nullptr;
  };

  // The model's navigation takes the chosen sections.
  ViewMenuModel(AppModel* model, Parts parts, InterfaceSettings* interface, QObject* parent = nullptr);

  const std::vector<SectionCommand>& sectionCommands() const { return commands_; }
  // Each as {"section", "title", "menuText" (the title with its "&" doubled), "shortcut"}.
  QVariantList commands() const;
  QString title() const;
  QString modeTitle() const;
  QStringList modeItems() const;
  int modeIndex() const;
  bool modePickerEnabled() const;

  // Selects the section (a raw value) when it is not selected; opens no window.
  Q_INVOKABLE void selectSection(const QString& section);
  Q_INVOKABLE void chooseMode(int index);

 Q_SIGNALS:
  void commandsChanged();
  void modeIndexChanged();
  void modePickerEnabledChanged();

 private:
  void update();

  QPointer<AppModel> model_;
  Parts parts_;
  QPointer<InterfaceSettings> interface_;
  std::vector<SectionCommand> commands_;
};

}  // namespace corvane
