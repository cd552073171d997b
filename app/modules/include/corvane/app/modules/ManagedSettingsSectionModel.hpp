#pragma once
// The settings window's section of what the organisation forces: one row per forced value, and
// the values that were ignored with why. Hidden while nothing is managed. Main thread.

#include <QtQml/qqmlregistration.h>

#include <QObject>
#include <QPointer>
#include <QVariantList>

#include "corvane/app/modules/ManagedSettingsCenter.hpp"

namespace corvane {

class ManagedSettingsSectionModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Made by the application's main window model.")
  Q_PROPERTY(bool shown READ shown NOTIFY changed)
  Q_PROPERTY(QString title READ title CONSTANT)
  Q_PROPERTY(QString footer READ footer CONSTANT)
  Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)
  Q_PROPERTY(bool hasIgnored READ hasIgnored NOTIFY changed)
  Q_PROPERTY(QString ignoredLabel READ ignoredLabel CONSTANT)
  Q_PROPERTY(QString ignoredHelp READ ignoredHelp NOTIFY changed)
  Q_PROPERTY(QString ignoredCount READ ignoredCount NOTIFY changed)
  Q_PROPERTY(QString caption READ caption CONSTANT)

 public:
  explicit ManagedSettingsSectionModel(ManagedSettingsCenter* center, QObject* parent = nullptr);

  bool shown() const;
  QString title() const { return QString::fromUtf8(managedCaption); }
  QString footer() const;
  QVariantList rows() const;
  bool hasIgnored() const;
  QString ignoredLabel() const { return QStringLiteral("Ignored"); }
  QString ignoredHelp() const;
  QString ignoredCount() const;
  QString caption() const { return QString::fromUtf8(managedCaption); }

 Q_SIGNALS:
  void changed();

 private:
  QPointer<ManagedSettingsCenter> center_;
};

}  // namespace corvane
