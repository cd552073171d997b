#pragma once
// The Rules section's models: RulesViewModel switches between the geek table (GeekRulesModel) and
// the simple lists (SimpleRulesModel) after the stored interface mode, making the shown one afresh
// on every switch so that it starts from its initial state. Both lists derive their rows from the
// rules client, its settings and the connection log on every change (coalesced to one pass per
// turn of the event loop; flush() runs it now), change rules only through the rules client, and
// take the requests to reveal a rule. Main thread.

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <memory>

#include "corvane/app/kit/KeyedListModel.hpp"
#include "corvane/app/kit/RootModelLink.hpp"
#include "corvane/app/rules/OrganizationRulesModel.hpp"
#include "corvane/app/rules/PrecedencePaneModel.hpp"
#include "corvane/app/rules/RestrictionModels.hpp"
#include "corvane/app/rules/RuleEditorModel.hpp"
#include "corvane/app/rules/RulesActionsModel.hpp"
#include "corvane/app/rules/RulesEnvironment.hpp"

namespace corvane {

class GeekRulesModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Made by the rules views\' owners.")
  Q_PROPERTY(bool glow READ glow NOTIFY changed)
  Q_PROPERTY(bool showsBanner READ showsBanner NOTIFY changed)
  Q_PROPERTY(corvane::RootModelLink* bannerLink READ bannerLink CONSTANT)
  Q_PROPERTY(bool showsPrecedence READ showsPrecedence NOTIFY paneChanged)
  Q_PROPERTY(QString search READ search NOTIFY changed)
  Q_PROPERTY(corvane::KeyedListModel* rows READ rows CONSTANT)
  Q_PROPERTY(int overlay READ overlay NOTIFY changed)
  Q_PROPERTY(QString noRulesDescription READ noRulesDescription NOTIFY changed)
  Q_PROPERTY(int everythingElseVerdict READ everythingElseVerdict NOTIFY changed)
  Q_PROPERTY(QString everythingElseCaption READ everythingElseCaption NOTIFY changed)
  Q_PROPERTY(QString footerCount READ footerCount NOTIFY changed)
  Q_PROPERTY(QString footerTally READ footerTally NOTIFY changed)
  Q_PROPERTY(QStringList selection READ selection NOTIFY changed)
  Q_PROPERTY(int scrollTarget READ scrollTarget NOTIFY scrollRequested)
  Q_PROPERTY(corvane::RuleEditorModel* editor READ editor NOTIFY editorChanged)
  Q_PROPERTY(corvane::PrecedencePaneModel* precedence READ precedence NOTIFY paneChanged)
  Q_PROPERTY(corvane::RestrictionControlModel* travel READ travel CONSTANT)
  Q_PROPERTY(corvane::RestrictionControlModel* lock READ lock CONSTANT)
  Q_PROPERTY(corvane::DefaultVerdictModel* defaultVerdict READ defaultVerdict CONSTANT)
  Q_PROPERTY(corvane::RulesActionsModel* actions READ actions CONSTANT)
  Q_PROPERTY(corvane::OrganizationRulesModel* organization READ organization CONSTANT)

 public:
  enum Overlay { OverlayNone, OverlayNoMatches, OverlayNoRules };
  Q_ENUM(Overlay)

  explicit GeekRulesModel(RulesEnvironment* environment, QObject* parent = nullptr);
  ~GeekRulesModel() override;

  bool glow() const;
  bool showsBanner() const;
  RootModelLink* bannerLink() const;
  bool showsPrecedence() const { return precedence_ != nullptr; }
  QString search() const;
  KeyedMapRows* rows() const { return rows_.get(); }
  int overlay() const { return overlay_; }
  QString noRulesDescription() const;
  int everythingElseVerdict() const;
  QString everythingElseCaption() const;
  QString footerCount() const;
  QString footerTally() const;
  QStringList selection() const { return selection_; }
  int scrollTarget() const { return scrollTarget_; }
  RuleEditorModel* editor() const { return editor_.get(); }
  PrecedencePaneModel* precedence() const { return precedence_.get(); }
  RestrictionControlModel* travel() const { return travel_.get(); }
  RestrictionControlModel* lock() const { return lock_.get(); }
  DefaultVerdictModel* defaultVerdict() const { return defaultVerdict_.get(); }
  RulesActionsModel* actions() const { return actions_.get(); }
  OrganizationRulesModel* organization() const { return organization_.get(); }

  Q_INVOKABLE void appeared();
  // The table's columns at `tableWidth` as [{ width, trailing }] (RulesLists.hpp).
  Q_INVOKABLE QVariantList tableColumns(double tableWidth) const;
  Q_INVOKABLE void setSearch(const QString& text);
  Q_INVOKABLE void startNewRule();
  Q_INVOKABLE void openEditor(const QString& key);
  Q_INVOKABLE void duplicate(const QString& key);
  Q_INVOKABLE void setEnabled(const QString& key, bool on);
  Q_INVOKABLE void setAction(const QString& key, int verdict);
  Q_INVOKABLE void deleteRules(const QStringList& keys);
  Q_INVOKABLE void deleteSelected() { deleteRules(selection_); }
  // A click selects the row alone; with `extend` it is added or taken away.
  Q_INVOKABLE void select(const QString& key, bool extend);
  // The context menu for the rows it is opened on: {single, toggleTitle, deleteTitle, keys}.
  Q_INVOKABLE QVariantMap menuFor(const QString& key) const;
  Q_INVOKABLE void showPrecedence();
  Q_INVOKABLE void showTable();
  Q_INVOKABLE void scrollDone();
  Q_INVOKABLE void flush();

 Q_SIGNALS:
  void changed();
  void paneChanged();
  void editorChanged();
  void scrollRequested();

 private:
  std::optional<Rule> ruleWithKey(const QString& key) const;
  void openEditorFor(const Rule& rule, bool isNew);
  void consumePendingReveal();
  void scheduleRefresh();
  void refresh();

  QPointer<RulesEnvironment> environment_;
  std::unique_ptr<KeyedMapRows> rows_;
  std::unique_ptr<RuleEditorModel> editor_;
  std::unique_ptr<PrecedencePaneModel> precedence_;
  std::unique_ptr<RestrictionControlModel> travel_;
  std::unique_ptr<RestrictionControlModel> lock_;
  std::unique_ptr<DefaultVerdictModel> defaultVerdict_;
  std::unique_ptr<RulesActionsModel> actions_;
  std::unique_ptr<OrganizationRulesModel> organization_;
  QStringList selection_;
  int overlay_ = OverlayNone;
  int scrollTarget_ = -1;
  QString scrollKey_;
  bool refreshPosted_ = false;
  QTimer clockTick_;
};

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

class RulesViewModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Made by the rules views\' owners.")
  Q_PROPERTY(bool geek READ geek NOTIFY modeChanged)
  Q_PROPERTY(corvane::GeekRulesModel* geekRules READ geekRules NOTIFY modeChanged)
  Q_PROPERTY(corvane::SimpleRulesModel* simpleRules READ simpleRules NOTIFY modeChanged)

 public:
  explicit RulesViewModel(RulesEnvironment* environment, QObject* parent = nullptr);
  ~RulesViewModel() override;

  bool geek() const { return geek_; }
  GeekRulesModel* geekRules() const { return geekRules_.get(); }
  SimpleRulesModel* simpleRules() const { return simpleRules_.get(); }

 Q_SIGNALS:
  void modeChanged();

 private:
  void rebuild();

  QPointer<RulesEnvironment> environment_;
  bool geek_ = false;
  std::unique_ptr<GeekRulesModel> geekRules_;
  std::unique_ptr<SimpleRulesModel> simpleRules_;
};

}  // namespace corvane
