#include "corvane/app/shell/ViewMenuModel.hpp"
#include "corvane/app/shell/QtText.hpp"

#include <QVariantMap>

namespace corvane {

ViewMenuModel::ViewMenuModel(AppModel* model, Parts parts, InterfaceSettings* interface, QObject* parent)
    : QObject(parent), model_(model), parts_(parts), interface_(interface) {
  connect(interface, &InterfaceSettings::modeChanged, this, [this] {
    update();
    Q_EMIT modeIndexChanged();
  });
  connect(parts_.modules, &ModuleManager::activationsChanged, this, &ViewMenuModel::update);
  connect(parts_.managed, &ManagedSettingsCenter::settingsChanged, this, &ViewMenuModel::modePickerEnabledChanged);
  update();
}

void ViewMenuModel::update() {
  if (!model_ || !interface_) return;
  std::vector<SectionCommand> next = viewMenuSectionCommands(interface_->mode(), parts_.modules->activations().enabled);
  if (next == commands_) return;
  commands_ = std::move(next);
  Q_EMIT commandsChanged();
}

QVariantList ViewMenuModel::commands() const {
  QVariantList list;
  for (const SectionCommand& command : commands_) {
    QVariantMap entry;
    entry["section"] = qText(rawValue(command.section));
    entry["title"] = qText(command.title);
    entry["menuText"] = qText(menuText(command.title));
    entry["shortcut"] = qText(command.shortcut);
    list.push_back(entry);
  }
  return list;
}

QString ViewMenuModel::title() const { return qText(viewMenuTitle); }

QString ViewMenuModel::modeTitle() const { return qText(modePickerTitle); }

QStringList ViewMenuModel::modeItems() const {
  QStringList items;
  for (std::string_view item : modePickerItems) items.push_back(qText(item));
  return items;
}

int ViewMenuModel::modeIndex() const { return interface_ && interface_->mode() == UIMode::geek ? 1 : 0; }

bool ViewMenuModel::modePickerEnabled() const {
  return model_ && corvane::modePickerEnabled(parts_.managed->settings());
}

void ViewMenuModel::selectSection(const QString& section) {
  const std::optional<AppSection> chosen = appSectionFromRaw(section.toStdString());
  if (chosen && model_) model_->navigation().pickSection(*chosen);
}

void ViewMenuModel::chooseMode(int index) {
  if (!interface_ || !modePickerEnabled() || index < 0 || index > 1) return;
  interface_->setMode(index == 0 ? UIMode::simple : UIMode::geek);
}

}  // namespace corvane
