#include "corvane/app/shell/MenuInspectorRow.hpp"

#include <QLocale>
#include <QStringList>

namespace corvane {

QString inspectorWatchedPrograms(const std::vector<std::string>& names) {
  QStringList list;
  for (const std::string& name : names) list.append(QString::fromStdString(name));
  return QLocale().createSeparatedList(list);
}

MenuInspectorRowModel::MenuInspectorRowModel(MenuPanelLink* link, QObject* parent) : QObject(parent), link_(link) {
  if (link) connect(link, &MenuPanelLink::changed, this, &MenuInspectorRowModel::changed);
}

bool MenuInspectorRowModel::shown() const { return link_ && link_->inspectorCapturing(); }

QString MenuInspectorRowModel::programs() const {
  return link_ ? inspectorWatchedPrograms(link_->inspectorAppNames()) : QString();
}

QString MenuInspectorRowModel::accessibility() const { return title() + QStringLiteral(", ") + programs(); }

void MenuInspectorRowModel::openInspector() {
  Q_EMIT closePanelRequested();
  if (link_) link_->openInspector();
}

}  // namespace corvane
