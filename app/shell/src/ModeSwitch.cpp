#include "corvane/app/shell/ModeSwitch.hpp"
#include "corvane/app/shell/QtText.hpp"

#include <QVariantMap>

namespace corvane {

const std::array<ModeSwitchSegment, 2>& modeSwitchSegments() {
  static const std::array<ModeSwitchSegment, 2> segments{{
      {UIMode::simple, "circle.grid.2x1", "Simple"},
      {UIMode::geek, "slider.horizontal.3", "Geek"},
  }};
  return segments;
}

ModeSwitchMetrics modeSwitchMetrics(bool compact) {
  return compact ? ModeSwitchMetrics{22, 9, 11} : ModeSwitchMetrics{26, 10, 12};
}

ModeSwitchModel::ModeSwitchModel(InterfaceSettings* interface, bool compact, QObject* parent)
    : QObject(parent), interface_(interface), compact_(compact) {
  connect(interface, &InterfaceSettings::modeChanged, this, &ModeSwitchModel::selectionChanged);
}

QVariantList ModeSwitchModel::segments() const {
  QVariantList list;
  const int selected = selectedIndex();
  for (std::size_t i = 0; i < modeSwitchSegments().size(); ++i) {
    const ModeSwitchSegment& segment = modeSwitchSegments()[i];
    QVariantMap entry;
    entry["mode"] = qText(rawValue(segment.mode));
    entry["symbol"] = qText(segment.symbol);
    entry["title"] = qText(segment.title);
    entry["selected"] = static_cast<int>(i) == selected;
    list.push_back(entry);
  }
  return list;
}

int ModeSwitchModel::selectedIndex() const {
  const UIMode mode = interface_ ? interface_->mode() : UIMode::simple;
  return mode == UIMode::simple ? 0 : 1;
}

QString ModeSwitchModel::helpText() const { return qText(modeSwitchHelp); }
QString ModeSwitchModel::accessibilityLabel() const { return qText(modeSwitchAccessibilityLabel); }

void ModeSwitchModel::setEnabled(bool enabled) {
  if (enabled == enabled_) return;
  enabled_ = enabled;
  Q_EMIT enabledChanged();
}

void ModeSwitchModel::choose(int index) {
  if (!enabled_ || !interface_ || index < 0 || index >= static_cast<int>(modeSwitchSegments().size())) return;
  interface_->setMode(modeSwitchSegments()[static_cast<std::size_t>(index)].mode);
}

}  // namespace corvane
