#pragma once
// The Agents tab's view model. Before any coding-agent call was recognised it explains how to get
// some ("No AI agent calls yet"); then it groups the calls into sessions (30 idle minutes apart,
// per agent program, newest first), costs them with the prices in force and shows the chosen
// session in three columns: the session list, its calls and costs, and what left this computer.
// The chosen session is the one the user picked while it exists, else the newest. A pick turns
// "secrets only" off. Main thread.

#include <QObject>
#include <QString>
#include <QTimeZone>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "corvane/app/inspector/agents/AgentLeftPanelModel.hpp"
#include "corvane/app/inspector/agents/AgentSessionListModel.hpp"
#include "corvane/app/inspector/agents/AgentSessionMainModel.hpp"

namespace corvane {

class InspectorAgentsTabModel : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool hasCalls READ hasCalls NOTIFY callsChanged)
  Q_PROPERTY(QString emptyTitle READ emptyTitle CONSTANT)
  Q_PROPERTY(QString emptySymbol READ emptySymbol CONSTANT)
  Q_PROPERTY(QString emptyDescription READ emptyDescription CONSTANT)
  Q_PROPERTY(bool secretsOnly READ secretsOnly WRITE setSecretsOnly NOTIFY secretsOnlyChanged)
  Q_PROPERTY(QObject* sessionList READ sessionList CONSTANT)
  Q_PROPERTY(QObject* sessionMain READ sessionMain CONSTANT)
  Q_PROPERTY(QObject* leftPanel READ leftPanel CONSTANT)

 public:
  static constexpr double idleGap = 1800;

  // What the panel reads of the connection log and the Inspector's table, at each refresh.
  struct Traffic {
    std::function<std::vector<FlowEvent>()> events;
    std::function<std::vector<InspectorSession>()> rows;
  };

  explicit InspectorAgentsTabModel(QObject* parent = nullptr);

  // Every call the capture analysis holds now, in any order.
  void setCalls(std::vector<AgentCall> calls);
  // Where the calls are read when they change (the capture analysis's calls).
  void setCallSource(std::function<std::vector<AgentCall>()> source) { source_ = std::move(source); }
  // The source's calls changed: they are read and cut into sessions once, on the next turn of the
  // event loop, however many changes a burst of readings brings.
  void callsArrived();
  // Reads and regroups a change that is still waiting, now.
  void flush();
  void setPrices(agents::AgentPrices prices);
  void setTraffic(Traffic traffic);
  // The connection log or the Inspector's table changed: only the panel reads them.
  void refreshTraffic();
  void setTimeZone(const QTimeZone& zone);
  void setHome(std::string home);
  // The time the list's "now" and today are read against; the system clock until set.
  void setClock(std::function<Date()> clock);
  // What the agents cost this month and the user's monthly limit (0: none), as the capture
  // analysis holds them.
  void setMonth(double monthCost, double monthlyLimit);

  bool hasCalls() const { return !sessions_.empty(); }
  QString emptyTitle() const { return QStringLiteral("No AI agent calls yet"); }
  QString emptySymbol() const { return QStringLiteral("sparkle"); }
  QString emptyDescription() const;

  const std::vector<AgentSession>& sessions() const { return sessions_; }
  // The session shown; none without calls.
  const AgentSession* chosen() const;
  const std::optional<std::string>& selectedID() const { return selectedID_; }
  Q_INVOKABLE void select(const QString& sessionID);
  bool secretsOnly() const { return secretsOnly_; }
  void setSecretsOnly(bool on);

  AgentSessionListModel* sessionList() const { return list_.get(); }
  AgentSessionMainModel* sessionMain() const { return main_.get(); }
  AgentLeftPanelModel* leftPanel() const { return panel_.get(); }

 Q_SIGNALS:
  void callsChanged();
  // The user saved a monthly limit in the session list's editor; 0 removes it.
  void monthlyLimitRequested(double limit);
  void selectionChanged();
  void secretsOnlyChanged();

 private:
  // Cuts the calls the sessions hold again (the prices changed), or the calls given.
  void regroup();
  void regroup(std::vector<AgentCall> calls);
  void show();
  void showList();

  std::function<std::vector<AgentCall>()> source_;
  QTimer pending_;
  bool waiting_ = false;
  agents::AgentPrices prices_;
  Traffic traffic_;
  QTimeZone zone_ = QTimeZone::systemTimeZone();
  std::string home_;
  std::function<Date()> clock_;
  double monthCost_ = 0;
  double monthlyLimit_ = 0;
  std::vector<AgentSession> sessions_;
  std::optional<std::string> selectedID_;
  bool secretsOnly_ = false;
  std::unique_ptr<AgentSessionListModel> list_;
  std::unique_ptr<AgentSessionMainModel> main_;
  std::unique_ptr<AgentLeftPanelModel> panel_;
};

}  // namespace corvane
