#include "NoticeAlertPresenter.hpp"

#include <QGuiApplication>
#include <QQuickWindow>
#include <QTimer>

#include "corvane/platform/Log.hpp"

namespace corvane::program {

struct NoticeAlertPresenter::Open {
  Open(QQmlEngine& engine, NoticeAlert alert, std::function<void(std::size_t)> answer)
      : model(std::move(alert)), view(engine), done(std::move(answer)) {}
  NoticeAlertModel model;
  QmlView view;
  std::function<void(std::size_t)> done;
};

NoticeAlertPresenter::NoticeAlertPresenter(QQmlEngine& engine, QObject* parent) : QObject(parent), engine_(engine) {}

NoticeAlertPresenter::~NoticeAlertPresenter() {
  // Alerts still open at the end answer nothing: their windows close with the program.
  for (const std::unique_ptr<Open>& open : open_) {
    QObject::disconnect(&open->model, nullptr, this, nullptr);
    if (QQuickWindow* window = open->view.window()) QObject::disconnect(window, nullptr, this, nullptr);
  }
  open_.clear();
}

bool NoticeAlertPresenter::load(QmlView& view, NoticeAlertModel& model) {
  if (!view.loadType(QStringLiteral("Corvane.Shell"), QStringLiteral("NoticeAlert"),
                     {{QStringLiteral("model"), QVariant::fromValue<QObject*>(&model)}})) {
    return false;
  }
  QQuickWindow* window = view.window();
  window->setTitle(model.title());
  window->setFlag(Qt::Dialog);
  window->setMinimumSize(window->size());
  window->setMaximumSize(window->size());
  return true;
}

void NoticeAlertPresenter::present(NoticeAlert alert, std::function<void(std::size_t)> done) {
  auto open = std::make_unique<Open>(engine_, std::move(alert), std::move(done));
  Open* raw = open.get();
  const auto closeIndex = static_cast<std::size_t>(open->model.closeButton());
  if (!load(open->view, open->model)) {
    Logger("quillot.corvane", "watchdog").error("an alert could not be shown: " + open->view.errorText().toStdString());
    // Nothing is on screen: the alert ends as closed, so no state waits for it.
    QTimer::singleShot(0, this, [done = std::move(open->done), closeIndex] {
      if (done) done(closeIndex);
    });
    return;
  }
  connect(&open->model, &NoticeAlertModel::chosen, this, [this, raw](int index) { finish(raw, index); });
  // Closing the window by its title bar is the alert's "Close".
  connect(open->view.window(), &QWindow::visibleChanged, this, [this, raw, closeIndex](bool visible) {
    if (!visible && !raw->model.answered()) raw->model.choose(static_cast<int>(closeIndex));
  });
  open_.push_back(std::move(open));
  QQuickWindow* window = raw->view.window();
  window->show();
  if (QGuiApplication::platformName() != QLatin1String("offscreen")) window->raise();
  window->requestActivate();
}

void NoticeAlertPresenter::finish(Open* open, int index) {
  for (auto it = open_.begin(); it != open_.end(); ++it) {
    if (it->get() != open) continue;
    std::unique_ptr<Open> ended = std::move(*it);
    open_.erase(it);
    std::function<void(std::size_t)> done = std::move(ended->done);
    ended->view.window()->hide();
    // The window goes once the click that ended it has been delivered.
    QTimer::singleShot(0, this, [gone = std::shared_ptr<Open>(std::move(ended))] {});
    if (done) done(static_cast<std::size_t>(index));
    return;
  }
}

QQuickWindow* NoticeAlertPresenter::newestWindow() const {
  return open_.empty() ? nullptr : open_.back()->view.window();
}

}  // namespace corvane::program
