#include "corvane/app/shell/InterfaceSettings.hpp"

#include <utility>

namespace corvane {

InterfaceSettings::InterfaceSettings(UserDefaultsPtr defaults, QObject* parent)
    : QObject(parent), defaults_(std::move(defaults)) {
  reload();
}

void InterfaceSettings::setMode(UIMode mode) {
  if (forcedMode_ || mode == mode_) return;
  mode_ = mode;
  (void)defaults_->setString(modeKey, rawValue(mode));
  Q_EMIT modeChanged();
}

void InterfaceSettings::setForcedMode(std::optional<UIMode> mode) {
  if (mode == forcedMode_) return;
  const UIMode before = this->mode();
  forcedMode_ = mode;
  if (this->mode() != before) Q_EMIT modeChanged();
}

void InterfaceSettings::setStyle(UIStyle style) {
  if (style == style_) return;
  style_ = style;
  (void)defaults_->setString(styleKey, rawValue(style));
  Q_EMIT styleChanged();
}

void InterfaceSettings::reload() {
  const UIMode mode = uiModeFromRaw(defaults_->stringValue(modeKey).value_or("")).value_or(UIMode::simple);
  const UIStyle style = uiStyleFromRaw(defaults_->stringValue(styleKey).value_or("")).value_or(UIStyle::classic);
  if (mode != mode_) {
    const UIMode before = this->mode();
    mode_ = mode;
    if (this->mode() != before) Q_EMIT modeChanged();
  }
  if (style != style_) {
    style_ = style;
    Q_EMIT styleChanged();
  }
}

}  // namespace corvane
