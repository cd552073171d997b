#pragma once
// The Rules section's geek table: rows derived from the rules client, its settings and the
// connection log on every change (coalesced to one pass per turn of the event loop; flush() runs
// it now), rules changed only through the rules client, and the requests to reveal a rule taken.
// Main thread.

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <memory>

#include "corvane/app/kit/KeyedListModel.hpp"
#include "corvane/app/kit/RootModelLink.hpp"
#include "corvane/app/rules/DefaultVerdictModel.hpp"
#include "corvane/app/rules/OrganizationRulesModel.hpp"
#include "corvane/app/rules/PrecedencePaneModel.hpp"
#include "corvane/app/rules/RestrictionControlModel.hpp"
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
  // The overlay's symbol: the list with no rules, the magnifying glass when a search matches none.
  Q_PROPERTY(QString overlaySymbol READ overlaySymbol NOTIFY changed)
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
  QString overlaySymbol() const {
    return overlay_ == OverlayNoRules ? QStringLiteral("list.bullet.rectangle") : QStringLiteral("magnifyingglass");
  }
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

}  // namespace corvane
