#pragma once
// The Rules section's simple lists of allowed and blocked programs, derived from the rules client,
// its settings and the connection log on every change (coalesced to one pass per turn of the event
// loop; flush() runs it now); rules changed only through the rules client, and the requests to
// reveal a rule taken. Main thread.

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>
#include <QString>
#include <memory>

#include "corvane/app/kit/KeyedListModel.hpp"
#include "corvane/app/kit/RootModelLink.hpp"
#include "corvane/app/rules/DefaultVerdictModel.hpp"
#include "corvane/app/rules/OrganizationRulesModel.hpp"
#include "corvane/app/rules/RestrictionControlModel.hpp"
#include "corvane/app/rules/RulesActionsModel.hpp"
#include "corvane/app/rules/RulesEnvironment.hpp"

namespace corvane {

class SimpleRulesModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Made by the rules views\' owners.")
  Q_PROPERTY(bool glow READ glow NOTIFY changed)
  Q_PROPERTY(bool showsBanner READ showsBanner NOTIFY changed)
  Q_PROPERTY(corvane::RootModelLink* bannerLink READ bannerLink CONSTANT)
  Q_PROPERTY(corvane::KeyedListModel* allowed READ allowed CONSTANT)
  Q_PROPERTY(corvane::KeyedListModel* blocked READ blocked CONSTANT)
  Q_PROPERTY(QString allowedCount READ allowedCount NOTIFY changed)
  Q_PROPERTY(QString blockedCount READ blockedCount NOTIFY changed)
  Q_PROPERTY(bool showsNote READ showsNote NOTIFY changed)
  Q_PROPERTY(QString noteText READ noteText NOTIFY changed)
  Q_PROPERTY(QString highlighted READ highlighted NOTIFY changed)
  Q_PROPERTY(corvane::RestrictionControlModel* travel READ travel CONSTANT)
  Q_PROPERTY(corvane::RestrictionControlModel* lock READ lock CONSTANT)
  Q_PROPERTY(corvane::DefaultVerdictModel* defaultVerdict READ defaultVerdict CONSTANT)
  Q_PROPERTY(corvane::RulesActionsModel* actions READ actions CONSTANT)
  Q_PROPERTY(corvane::OrganizationRulesModel* organization READ organization CONSTANT)

 public:
  explicit SimpleRulesModel(RulesEnvironment* environment, QObject* parent = nullptr);

  bool glow() const;
  bool showsBanner() const;
  RootModelLink* bannerLink() const;
  KeyedMapRows* allowed() const { return allowed_.get(); }
  KeyedMapRows* blocked() const { return blocked_.get(); }
  QString allowedCount() const { return QString::number(allowed_->count()); }
  QString blockedCount() const { return QString::number(blocked_->count()); }
  bool showsNote() const { return detailed_ > 0; }
  QString noteText() const { return QString::fromStdString(detailedNote(detailed_)); }
  QString highlighted() const { return highlighted_; }
  RestrictionControlModel* travel() const { return travel_.get(); }
  RestrictionControlModel* lock() const { return lock_.get(); }
  DefaultVerdictModel* defaultVerdict() const { return defaultVerdict_.get(); }
  RulesActionsModel* actions() const { return actions_.get(); }
  OrganizationRulesModel* organization() const { return organization_.get(); }

  Q_INVOKABLE void appeared();
  Q_INVOKABLE void setEnabled(const QString& key, bool on);
  Q_INVOKABLE void remove(const QString& key);
  Q_INVOKABLE void switchToGeek();
  Q_INVOKABLE void flush();

 Q_SIGNALS:
  void changed();
  // The list holding `key` is to bring that row to its middle.
  void revealRequested(const QString& key);

 private:
  void consumePendingReveal();
  void scheduleRefresh();
  void refresh();

  QPointer<RulesEnvironment> environment_;
  std::unique_ptr<KeyedMapRows> allowed_;
  std::unique_ptr<KeyedMapRows> blocked_;
  std::unique_ptr<RestrictionControlModel> travel_;
  std::unique_ptr<RestrictionControlModel> lock_;
  std::unique_ptr<DefaultVerdictModel> defaultVerdict_;
  std::unique_ptr<RulesActionsModel> actions_;
  std::unique_ptr<OrganizationRulesModel> organization_;
  std::size_t detailed_ = 0;
  QString highlighted_;
  bool refreshPosted_ = false;
};

}  // namespace corvane
