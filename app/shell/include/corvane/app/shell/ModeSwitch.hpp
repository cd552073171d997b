#pragma once
// The two-segment switch between the simple and the geek interface mode: its segments, sizes and
// texts (pure), and the view model the QML switch binds to, over the one stored mode. Choosing the
// segment already selected writes nothing. Its container disables it while a profile forces the
// mode or locks the settings. Main thread.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <array>
#include <string_view>

#include "corvane/app/shell/AppSection.hpp"
#include "corvane/app/shell/InterfaceSettings.hpp"

namespace corvane {

struct ModeSwitchSegment {
  UIMode mode;
  std::string_view symbol;
  std::string_view title;
};

struct ModeSwitchMetrics {
  int height;
  int iconSize;
  int textSize;
};

// Simple, then geek.
const std::array<ModeSwitchSegment, 2>& modeSwitchSegments();
ModeSwitchMetrics modeSwitchMetrics(bool compact);
inline constexpr std::string_view modeSwitchHelp = "Simple shows the essentials. Geek shows the instruments.";
inline constexpr std::string_view modeSwitchAccessibilityLabel = "Interface mode";

class ModeSwitchModel : public QObject {
  Q_OBJECT
  Q_PROPERTY(QVariantList segments READ segments NOTIFY selectionChanged)
  Q_PROPERTY(int selectedIndex READ selectedIndex NOTIFY selectionChanged)
  Q_PROPERTY(bool compact READ compact CONSTANT)
  Q_PROPERTY(int height READ height CONSTANT)
  Q_PROPERTY(int iconSize READ iconSize CONSTANT)
  Q_PROPERTY(int textSize READ textSize CONSTANT)
  Q_PROPERTY(QString helpText READ helpText CONSTANT)
  Q_PROPERTY(QString accessibilityLabel READ accessibilityLabel CONSTANT)
  Q_PROPERTY(bool enabled READ enabled NOTIFY enabledChanged)

 public:
  ModeSwitchModel(InterfaceSettings* interface, bool compact, QObject* parent = nullptr);

  // Each segment as {"mode", "symbol", "title", "selected"}.
  QVariantList segments() const;
  int selectedIndex() const;
  bool compact() const { return compact_; }
  int height() const { return modeSwitchMetrics(compact_).height; }
  int iconSize() const { return modeSwitchMetrics(compact_).iconSize; }
  int textSize() const { return modeSwitchMetrics(compact_).textSize; }
  QString helpText() const;
  QString accessibilityLabel() const;
  bool enabled() const { return enabled_; }
  void setEnabled(bool enabled);

  // A click on the segment at `index`; ignored while disabled or when it is already selected.
  Q_INVOKABLE void choose(int index);

 Q_SIGNALS:
  void selectionChanged();
  void enabledChanged();

 private:
  QPointer<InterfaceSettings> interface_;
  bool compact_;
  bool enabled_ = true;
};

}  // namespace corvane
