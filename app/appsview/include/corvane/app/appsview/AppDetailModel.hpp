#pragma once
// The app detail of one program: header, app-wide verdict, figures, pulse (geek mode), the slot of
// its dossier, its rules column and its server rows, and the rule editor it opens. It follows the
// summary its section hands it and the rule list; every change of rules goes through the rules
// client as a whole new list. Main thread.

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QVariantList>
#include <QVariantMap>
#include <memory>

#include "corvane/app/apps/AppDossierViewModel.hpp"
#include "corvane/app/appsview/AppsEnvironment.hpp"
#include "corvane/app/connections/AppSummary.hpp"
#include "corvane/app/kit/KeyedListModel.hpp"
#include "corvane/app/rules/RuleEditorModel.hpp"

namespace corvane {

class AppDetailModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Made by the Apps section.")
  Q_PROPERTY(QVariantMap texts READ texts NOTIFY changed)
  Q_PROPERTY(QString appKey READ appKey NOTIFY changed)
  Q_PROPERTY(QString name READ name NOTIFY changed)
  Q_PROPERTY(QString path READ path NOTIFY changed)
  Q_PROPERTY(QString shownPath READ shownPath NOTIFY changed)
  Q_PROPERTY(bool geek READ geek NOTIFY changed)
  // The control's verdict (VerdictStyle): Ask when the program has no app-wide rule.
  Q_PROPERTY(int appVerdict READ appVerdict NOTIFY changed)
  Q_PROPERTY(QVariantList figures READ figures NOTIFY changed)
  Q_PROPERTY(QVariantMap tally READ tally NOTIFY changed)
  Q_PROPERTY(QVariantList pulse READ pulse NOTIFY pulseChanged)
  Q_PROPERTY(QString pulseValue READ pulseValue NOTIFY pulseChanged)
  Q_PROPERTY(QString rulesCount READ rulesCount NOTIFY changed)
  Q_PROPERTY(QString noRulesText READ noRulesText NOTIFY changed)
  Q_PROPERTY(corvane::KeyedListModel* rules READ rules CONSTANT)
  Q_PROPERTY(QString serversTitle READ serversTitle NOTIFY changed)
  Q_PROPERTY(QString serversDetail READ serversDetail NOTIFY changed)
  Q_PROPERTY(corvane::KeyedListModel* servers READ servers CONSTANT)
  Q_PROPERTY(corvane::RuleEditorModel* editor READ editor NOTIFY editorChanged)
  // The "About this program" block: the dossier of the program's executable.
  Q_PROPERTY(corvane::AppDossierViewModel* dossier READ dossier CONSTANT)
  // Whether the detail is on screen (its section shown); the pulse ticks only then.
  Q_PROPERTY(bool shown READ shown NOTIFY shownChanged)

 public:
  // At most this many servers are listed; the title counts them all.
  static constexpr std::size_t serverRowLimit = 30;
  static constexpr int pulseMinutes = 60;
  static constexpr int pulseTickMilliseconds = 15000;

  // `shown`: whether its section is on screen as it is made.
  AppDetailModel(AppsEnvironment* environment, AppSummary app, bool shown = false, QObject* parent = nullptr);
  ~AppDetailModel() override;

  // The program's newer summary (the same key); everything derived is read again.
  void setApp(AppSummary app);
  // Reads the rules and the mode again.
  void refresh();
  const AppSummary& app() const { return app_; }

  QVariantMap texts() const;
  QString appKey() const { return QString::fromStdString(app_.id); }
  QString name() const { return name_; }
  QString path() const { return QString::fromStdString(app_.identity.path); }
  // The path as the view writes it: its hidden characters escaped (displayPath).
  QString shownPath() const;
  bool geek() const { return geek_; }
  int appVerdict() const { return appVerdict_; }
  QVariantList figures() const { return figures_; }
  QVariantMap tally() const { return tally_; }
  QVariantList pulse() const { return pulse_; }
  QString pulseValue() const { return pulseValue_; }
  QString rulesCount() const { return QString::number(ruleCount_); }
  QString noRulesText() const { return noRulesText_; }
  KeyedMapRows* rules() const { return rules_.get(); }
  QString serversTitle() const;
  QString serversDetail() const;
  KeyedMapRows* servers() const { return servers_.get(); }
  RuleEditorModel* editor() const { return editor_.get(); }
  AppDossierViewModel* dossier() const { return dossier_.get(); }
  bool shown() const { return shown_; }
  // The section came on screen or left it (AppsViewModel's appear and disappear); shown again, the
  // pulse catches up at once.
  void setShown(bool shown);
  // Whether the pulse timer runs: in geek mode, while shown.
  bool pulseTicking() const { return pulseTimer_.isActive(); }

  // The control: Allow or Deny replace the program's app-wide rules with one; Ask removes them.
  Q_INVOKABLE void setAppVerdict(int verdict);
  // The rules column.
  Q_INVOKABLE void newRule();
  Q_INVOKABLE void editRule(const QString& id);
  Q_INVOKABLE void setRuleEnabled(const QString& id, bool enabled);
  Q_INVOKABLE void removeRule(const QString& id);
  Q_INVOKABLE void showInRules(const QString& id);
  // A server row's menu: its rule for exactly that host set to allow or deny (-1: removed).
  Q_INVOKABLE void setHostVerdict(const QString& host, int verdict);
  // The bar's fill of a row of `share` in a track `width` wide.
  Q_INVOKABLE double barWidth(double share, double width) const;
  // The figure cells' widths across a row `width` wide, from each cell's least width
  // (figureCellWidths).
  Q_INVOKABLE QVariantList figureWidths(const QVariantList& leastWidths, double width) const;
  // The pulse of the last hour as of now (the pulse timer's tick).
  Q_INVOKABLE void tickPulse();

 Q_SIGNALS:
  void changed();
  void pulseChanged();
  void editorChanged();
  void shownChanged();

 private:
  void openEditor(const Rule& rule);
  void updatePulseTimer();
  std::optional<Rule> storedRule(const QString& id) const;

  QPointer<AppsEnvironment> environment_;
  std::unique_ptr<AppDossierViewModel> dossier_;
  AppSummary app_;
  QString name_;
  bool geek_ = false;
  bool shown_ = false;
  int appVerdict_ = 2;
  QVariantList figures_;
  QVariantMap tally_;
  QVariantList pulse_;
  QString pulseValue_;
  std::size_t ruleCount_ = 0;
  QString noRulesText_;
  std::unique_ptr<KeyedMapRows> rules_;
  std::unique_ptr<KeyedMapRows> servers_;
  std::unique_ptr<RuleEditorModel> editor_;
  QTimer pulseTimer_;
};

}  // namespace corvane
