#include "corvane/app/inspector/window/InspectorWindowPresenter.hpp"

#include <QGuiApplication>
#include <cstdio>

namespace corvane {

InspectorWindowPresenter::InspectorWindowPresenter(QQmlEngine& engine, InspectorWindowModel& model, QObject* parent)
    : QObject(parent), engine_(engine), model_(model) {
  connect(&model, &InspectorWindowModel::openRequested, this, [this] { (void)open(); });
}

InspectorWindowPresenter::~InspectorWindowPresenter() {
  if (QQuickWindow* shown = window()) shown->disconnect(this);
  model_.setVisible(false);
}

bool InspectorWindowPresenter::open() {
  if (!view_) {
    auto view = std::make_unique<QmlView>(engine_);
    if (!view->loadType(QStringLiteral("Corvane.Inspector.Window"), QStringLiteral("InspectorWindow"),
                        {{QStringLiteral("model"), QVariant::fromValue<QObject*>(&model_)}}) ||
        !view->window()) {
      std::fprintf(stderr, "Corvane: the Inspector window did not load: %s\n", qPrintable(view->errorText()));
      return false;
    }
    view_ = std::move(view);
    QQuickWindow* made = view_->window();
    connect(made, &QWindow::visibleChanged, this, [this](bool visible) { model_.setVisible(visible); });
  }
  QQuickWindow* shown = view_->window();
  if (shown->visibility() == QWindow::Minimized) shown->showNormal();
  shown->show();
  // The offscreen platform has no stacking order (and says so for every raise).
  if (QGuiApplication::platformName() != QLatin1String("offscreen")) shown->raise();
  shown->requestActivate();
  return true;
}

}  // namespace corvane
