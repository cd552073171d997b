#pragma once
// The banner over the Inspector window's other tabs while breakpoints hold requests; its button
// shows the Rules tab. Main thread only.

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QString>

#include "corvane/app/inspector/rules/InspectorPauseParts.hpp"

namespace corvane {

class InspectorPausedBannerModel final : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Made by the Inspector window.")
  Q_PROPERTY(bool visible READ isVisible NOTIFY changed)
  Q_PROPERTY(int count READ count NOTIFY changed)
  Q_PROPERTY(QString text READ text NOTIFY changed)
  Q_PROPERTY(QString symbol READ symbol CONSTANT)
  Q_PROPERTY(QString showTitle READ showTitle CONSTANT)

 public:
  explicit InspectorPausedBannerModel(InspectorPauseParts parts, QObject* parent = nullptr);

  bool isVisible() const { return count() > 0; }
  int count() const { return parts_.store ? parts_.store->pausedCount() : 0; }
  QString text() const;
  QString symbol() const { return QStringLiteral("pause.circle"); }
  QString showTitle() const { return QStringLiteral("Show"); }
  Q_INVOKABLE void show();

 Q_SIGNALS:
  void changed();

 private:
  InspectorPauseParts parts_;
};

}  // namespace corvane
