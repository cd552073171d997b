#pragma once
// The crash guard's alerts on screen: each a small dialog window of NoticeAlert.qml, brought to
// the front and given the focus; closing its window counts as "Close". Several may be open at once
// (a "Report saved" alert beside a crash notice). Main thread.

#include <QObject>
#include <QQmlEngine>
#include <list>
#include <memory>

#include "corvane/app/kit/QmlView.hpp"
#include "corvane/app/shell/NoticeAlert.hpp"
#include "corvane/app/shell/NoticeAlertModel.hpp"

namespace corvane::program {

class NoticeAlertPresenter final : public QObject, public AlertPresenter {
  Q_OBJECT

 public:
  NoticeAlertPresenter(QQmlEngine& engine, QObject* parent = nullptr);
  ~NoticeAlertPresenter() override;

  void present(NoticeAlert alert, std::function<void(std::size_t)> done) override;

  // The alerts on screen, oldest first (tests and the screenshot command).
  std::size_t openCount() const { return open_.size(); }
  QQuickWindow* newestWindow() const;

  // Loads an alert into `view` without showing it (the screenshot command).
  static bool load(QmlView& view, NoticeAlertModel& model);

 private:
  struct Open;
  void finish(Open* open, int index);

  QQmlEngine& engine_;
  std::list<std::unique_ptr<Open>> open_;
};

}  // namespace corvane::program
