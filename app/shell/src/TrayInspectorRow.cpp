#include "corvane/app/shell/TrayInspectorRow.hpp"

#include <QLocale>
#include <QStringList>

namespace corvane {

QString inspectorWatchedPrograms(const std::vector<std::string>& names) {
  QStringList list;
  for (const std::string& name : names) list.append(QString::fromStdString(name));
  return QLocale().createSeparatedList(list);
}

TrayInspectorRowModel::TrayInspectorRowModel(TrayPanelLink* link, QObject* parent) : QObject(parent), link_(link) {
  if (link) connect(link, &TrayPanelLink::changed, this, &TrayInspectorRowModel::changed);
}

bool TrayInspectorRowModel::shown() const { return link_ && link_->inspectorCapturing(); }

QString TrayInspectorRowModel::programs() const {
  return link_ ? inspectorWatchedPrograms(link_->inspectorAppNames()) : QString();
}

QString TrayInspectorRowModel::accessibility() const { return title() + QStringLiteral(", ") + programs(); }

void TrayInspectorRowModel::openInspector() {
  Q_EMIT closePanelRequested();
  if (link_) link_->openInspector();
}

}  // namespace corvane
