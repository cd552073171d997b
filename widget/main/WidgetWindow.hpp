#pragma once
// The widget's window: frameless and translucent, small (170 x 170) or medium (364 x 170), below
// other windows unless kept above, off the taskbar and on every workspace (on X11), moved by
// dragging anywhere. Its one control is the context menu: the size, "Keep above other windows",
// "Start at login" and "Close". Size, place and stacking are kept in the user defaults file.

#include <QMenu>
#include <QObject>
#include <QPoint>
#include <QTimer>
#include <memory>

#include "corvane/app/kit/QmlView.hpp"
#include "corvane/platform/LoginItemService.hpp"
#include "corvane/platform/linux/UserDefaults.hpp"
#include "corvane/widget/TrafficWidgetModel.hpp"

namespace corvane {

class WidgetWindow : public QObject {
  Q_OBJECT

 public:
  // The keys of the user defaults file.
  static constexpr const char* sizeKey = "corvane.widget.size";  // "small" or "medium"
  static constexpr const char* xKey = "corvane.widget.x";
  static constexpr const char* yKey = "corvane.widget.y";
  static constexpr const char* keepAboveKey = "corvane.widget.keepAbove";

  WidgetWindow(QQmlEngine& engine, TrafficWidgetModel& model, std::shared_ptr<UserDefaults> defaults,
               LoginItemServicePtr loginItem);

  // Loads the view and shows the window at its kept place; false when the view did not load.
  bool show();
  // Brings the window forward (a second start asked).
  void raise();
  QQuickWindow* window() const { return view_.window(); }
  QString problem() const { return view_.errorText(); }

 private:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void openMenu(const QPoint& at);
  void applyStacking();
  void setFamily(TrafficWidgetModel::Family family);
  void keepPlace();

  QmlView view_;
  TrafficWidgetModel& model_;
  std::shared_ptr<UserDefaults> defaults_;
  LoginItemServicePtr loginItem_;
  bool keepAbove_ = false;
  QTimer placeSaver_;
  std::unique_ptr<QMenu> menu_;
};

}  // namespace corvane
