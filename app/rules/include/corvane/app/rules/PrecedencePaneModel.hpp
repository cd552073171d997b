#pragma once
// The precedence pane's model: the five-step ladder of how a winner is chosen, and a worked
// example that runs the connection test on the form's made-up flow against the user's rules on
// every change of the form, the rules, the settings or the log. Its only write is the exact-host
// preference. Main thread.

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>
#include <QString>
#include <memory>

#include "corvane/app/kit/KeyedListModel.hpp"
#include "corvane/app/rules/RulesEnvironment.hpp"
#include "corvane/app/rules/RulesLists.hpp"

namespace corvane {

class PrecedencePaneModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Made by the rules views\' owners.")
  Q_PROPERTY(bool preferExactHost READ preferExactHost NOTIFY changed)
  Q_PROPERTY(QString exactHostSentence READ exactHostSentence NOTIFY changed)
  Q_PROPERTY(QString defaultVerdictSentence READ defaultVerdictSentence NOTIFY changed)
  Q_PROPERTY(bool hasProbe READ hasProbe NOTIFY changed)
  Q_PROPERTY(QString programName READ programName NOTIFY changed)
  Q_PROPERTY(QString programPath READ programPath NOTIFY changed)
  Q_PROPERTY(QString headerLine READ headerLine NOTIFY changed)
  Q_PROPERTY(int verdict READ verdict NOTIFY changed)
  Q_PROPERTY(QString verdictTitle READ verdictTitle NOTIFY changed)
  Q_PROPERTY(int engineVerdict READ engineVerdict NOTIFY changed)
  Q_PROPERTY(QString summary READ summary NOTIFY changed)
  Q_PROPERTY(bool showsDefaultRow READ showsDefaultRow NOTIFY changed)
  Q_PROPERTY(corvane::KeyedListModel* candidates READ candidates CONSTANT)
  Q_PROPERTY(corvane::KeyedListModel* apps READ apps CONSTANT)
  Q_PROPERTY(QString appMenuTitle READ appMenuTitle NOTIFY changed)
  Q_PROPERTY(bool appMenuEnabled READ appMenuEnabled NOTIFY changed)
  Q_PROPERTY(QString host READ host NOTIFY changed)
  Q_PROPERTY(QString port READ port NOTIFY changed)
  Q_PROPERTY(int transport READ transport NOTIFY changed)
  Q_PROPERTY(QString appKey READ appKey NOTIFY changed)

 public:
  explicit PrecedencePaneModel(RulesEnvironment* environment, QObject* parent = nullptr);

  bool preferExactHost() const;
  QString exactHostSentence() const;
  QString defaultVerdictSentence() const;
  bool hasProbe() const { return shown_.hasProbe; }
  QString programName() const { return shown_.programName; }
  QString programPath() const { return shown_.programPath; }
  QString headerLine() const { return shown_.headerLine; }
  int verdict() const { return shown_.verdict; }
  QString verdictTitle() const { return shown_.verdictTitle; }
  int engineVerdict() const { return shown_.engineVerdict; }
  QString summary() const { return shown_.summary; }
  bool showsDefaultRow() const { return shown_.showsDefaultRow; }
  KeyedMapRows* candidates() const { return candidates_.get(); }
  KeyedMapRows* apps() const { return apps_.get(); }
  QString appMenuTitle() const { return shown_.appMenuTitle; }
  bool appMenuEnabled() const { return apps_->count() > 0; }
  QString host() const { return QString::fromStdString(state_.host); }
  QString port() const { return QString::fromStdString(state_.port); }
  int transport() const { return static_cast<int>(state_.transport); }
  QString appKey() const { return QString::fromStdString(state_.appKey); }
  const ExampleState& state() const { return state_; }

  // The pane came on screen: seeds the form from the log unless a program is chosen.
  Q_INVOKABLE void appeared();
  Q_INVOKABLE void chooseApp(const QString& key);
  Q_INVOKABLE void setHost(const QString& text);
  Q_INVOKABLE void setPort(const QString& text);
  // TransportProtocol numbers: tcp 0, udp 1.
  Q_INVOKABLE void setTransport(int transport);
  Q_INVOKABLE void setPreferExactHost(bool on);
  Q_INVOKABLE void back() { Q_EMIT backRequested(); }
  Q_INVOKABLE void flush();

 Q_SIGNALS:
  void changed();
  void backRequested();

 private:
  struct Shown {
    bool hasProbe = false;
    QString programName;
    QString programPath;
    QString headerLine;
    int verdict = 0;
    QString verdictTitle;
    int engineVerdict = 0;
    QString summary;
    bool showsDefaultRow = false;
    QString appMenuTitle;
    bool operator==(const Shown&) const = default;
  };

  void refresh();
  void scheduleRefresh();
  std::vector<SeenApp> paneApps() const;

  QPointer<RulesEnvironment> environment_;
  ExampleState state_;
  Shown shown_;
  bool refreshPosted_ = false;
  std::unique_ptr<KeyedMapRows> candidates_;
  std::unique_ptr<KeyedMapRows> apps_;
};

}  // namespace corvane
