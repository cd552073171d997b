#pragma once
// What the data-budget views need of the application beyond the centre: whether traffic is
// measured and whether the interface is in geek mode (the shell keeps both current), and the
// actions they lead to. Main thread.

#include <QObject>
#include <functional>

namespace corvane {

class DataBudgetViewEnvironment : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;

  // Turns FilterSettings.measureTraffic on (the rules client sends it to the filter).
  std::function<void()> turnOnMeasuring;
  // Opens the desktop's notification settings.
  std::function<void()> openNotificationSettings;
  // Shows the Data Budget section in the main window, unless it shows already.
  std::function<void()> openSection;

  bool measuring() const { return measuring_; }
  void setMeasuring(bool on);
  bool geek() const { return geek_; }
  void setGeek(bool on);

 Q_SIGNALS:
  void changed();

 private:
  bool measuring_ = false;
  bool geek_ = false;
};

}  // namespace corvane
