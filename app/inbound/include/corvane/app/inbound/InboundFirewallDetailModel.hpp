#pragma once
// The inbound firewall's page in the module catalogue: one row with the counts of blocks and
// listeners and, in the Geek mode, the way into the Inbound section. It changes nothing itself but
// asks for a scan when it comes on screen with no listeners known. Main thread.

#include <QObject>
#include <QPointer>
#include <QString>

#include "corvane/app/modules/ModuleManager.hpp"

namespace corvane {

class InboundFirewallDetailModel : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString title READ title NOTIFY changed)
  Q_PROPERTY(QString subtitle READ subtitle NOTIFY changed)
  Q_PROPERTY(bool geekMode READ geekMode WRITE setGeekMode NOTIFY changed)
  Q_PROPERTY(QString openLabel READ openLabel CONSTANT)
  Q_PROPERTY(QString simpleNote READ simpleNote CONSTANT)

 public:
  explicit InboundFirewallDetailModel(ModuleManager* modules, QObject* parent = nullptr);

  QString title() const;
  QString subtitle() const;
  bool geekMode() const { return geekMode_; }
  void setGeekMode(bool geek);
  QString openLabel() const { return QStringLiteral("Open Inbound"); }
  QString simpleNote() const { return QStringLiteral("The Inbound tab shows in Geek."); }

  // The page came on screen: a scan when no listeners are known yet.
  Q_INVOKABLE void appear();
  // "Open Inbound": the shell selects the Inbound section (unless it is selected already).
  Q_INVOKABLE void open();

 Q_SIGNALS:
  void changed();
  void openRequested();

 private:
  QPointer<ModuleManager> modules_;
  bool geekMode_ = false;
};

}  // namespace corvane
