#pragma once
// The Agents tab's view model: before any coding-agent call was recognised it explains how to get
// some ("No AI agent calls yet"); once there are calls it lays out the three columns (the session
// list, the chosen session's calls and costs, what left this computer), whose views come with the
// coding-agent tracking and show one line until then. A pick in the list chooses its session and
// turns "secrets only" off.

#include <QObject>
#include <QString>
#include <cstddef>
#include <optional>
#include <string>

namespace corvane {

class InspectorAgentsTabModel : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool hasCalls READ hasCalls NOTIFY callsChanged)
  Q_PROPERTY(QString emptyTitle READ emptyTitle CONSTANT)
  Q_PROPERTY(QString emptySymbol READ emptySymbol CONSTANT)
  Q_PROPERTY(QString emptyDescription READ emptyDescription CONSTANT)
  Q_PROPERTY(QString pendingLine READ pendingLine CONSTANT)
  Q_PROPERTY(bool secretsOnly READ secretsOnly WRITE setSecretsOnly NOTIFY secretsOnlyChanged)

 public:
  using QObject::QObject;

  // How many calls the capture analysis holds now.
  void setCallCount(std::size_t count);
  bool hasCalls() const { return calls_ > 0; }
  QString emptyTitle() const { return QStringLiteral("No AI agent calls yet"); }
  QString emptySymbol() const { return QStringLiteral("sparkle"); }
  QString emptyDescription() const;
  QString pendingLine() const;

  const std::optional<std::string>& selectedID() const { return selectedID_; }
  Q_INVOKABLE void select(const QString& sessionID);
  bool secretsOnly() const { return secretsOnly_; }
  void setSecretsOnly(bool on);

 Q_SIGNALS:
  void callsChanged();
  void selectionChanged();
  void secretsOnlyChanged();

 private:
  std::size_t calls_ = 0;
  std::optional<std::string> selectedID_;
  bool secretsOnly_ = false;
};

}  // namespace corvane
