#pragma once
// The interface mode and style as stored in the user defaults ("corvane.mode", "corvane.uiStyle"),
// one object for the whole application so that a change made anywhere is seen everywhere at once.
// A missing or unknown stored value reads as simple and classic. A mode an organisation forces
// wins over the stored one wherever the mode is read, and no control can choose another. Main
// thread.

#include <QObject>
#include <optional>

#include "corvane/app/shell/AppSection.hpp"
#include "corvane/platform/linux/UserDefaults.hpp"

namespace corvane {

class InterfaceSettings : public QObject {
  Q_OBJECT

 public:
  static constexpr const char* modeKey = "corvane.mode";
  static constexpr const char* styleKey = "corvane.uiStyle";

  explicit InterfaceSettings(UserDefaultsPtr defaults, QObject* parent = nullptr);

  UIMode mode() const { return forcedMode_.value_or(mode_); }
  UIStyle style() const { return style_; }
  // Stores the raw value; choosing the mode already held, or any while one is forced, writes
  // nothing and notifies nobody.
  void setMode(UIMode mode);
  // The mode managed preferences force; none: the stored one holds.
  const std::optional<UIMode>& forcedMode() const { return forcedMode_; }
  void setForcedMode(std::optional<UIMode> mode);
  void setStyle(UIStyle style);
  // Reads both keys again (after another writer, such as the managed-settings centre, changed them).
  void reload();

 Q_SIGNALS:
  void modeChanged();
  void styleChanged();

 private:
  UserDefaultsPtr defaults_;
  UIMode mode_ = UIMode::simple;
  std::optional<UIMode> forcedMode_;
  UIStyle style_ = UIStyle::classic;
};

}  // namespace corvane
