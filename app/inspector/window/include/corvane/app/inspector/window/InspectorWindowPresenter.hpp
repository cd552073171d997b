#pragma once
// Keeps the one Inspector window: made on the first open, shown, raised and activated on every
// open (a second open brings the same window forward, never a second one), its visibility handed
// to the model. Main thread; the engine and the model outlive it.

#include <QObject>
#include <QQmlEngine>
#include <QQuickWindow>
#include <memory>

#include "corvane/app/inspector/window/InspectorWindowModel.hpp"
#include "corvane/app/kit/QmlView.hpp"

namespace corvane {

class InspectorWindowPresenter : public QObject {
  Q_OBJECT

 public:
  InspectorWindowPresenter(QQmlEngine& engine, InspectorWindowModel& model, QObject* parent = nullptr);
  ~InspectorWindowPresenter() override;

  // Opens the window, or brings the open one to the front. False when the view could not be made.
  bool open();
  // The window; none before the first open.
  QQuickWindow* window() const { return view_ ? view_->window() : nullptr; }

 private:
  QQmlEngine& engine_;
  InspectorWindowModel& model_;
  std::unique_ptr<QmlView> view_;
};

}  // namespace corvane
