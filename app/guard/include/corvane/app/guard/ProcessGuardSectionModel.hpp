#pragma once
// The Processes section: its header (the counts, the pane switch, the set-up chain and its banner
// while set-up is unfinished, the mode cells, the Lockdown warning, the filter bar), then the
// launches by app or as a timeline, or the guard's rules. Every text, tone and row comes from
// here; every action goes to the process guard centre, which saves and sends what changes. The
// rows are keyed lists, rebuilt once per turn of the event loop after the centre changes (flush()
// does it at once). The launch layout is kept under "corvane.guard.launchLayout". Main thread.

#include <QtQml/qqmlregistration.h>

#include <QLocale>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QVariantList>
#include <functional>
#include <map>
#include <optional>

#include "corvane/app/guard/GuardProgramSummary.hpp"
#include "corvane/app/kit/KeyedListModel.hpp"
#include "corvane/app/kit/Tone.hpp"
#include "corvane/app/modules/ProcessGuardCenter.hpp"
#include "corvane/platform/Clock.hpp"
#include "corvane/platform/linux/ProgramFileFacts.hpp"
#include "corvane/platform/linux/UserDefaults.hpp"

namespace corvane {

class ProcessGuardSectionModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Made by the main window's model.")
  Q_PROPERTY(QString title READ title CONSTANT)
  Q_PROPERTY(QString detail READ detail NOTIFY headerChanged)
  Q_PROPERTY(QString decisionPath READ decisionPath NOTIFY headerChanged)
  Q_PROPERTY(QString paneLabel READ paneLabel CONSTANT)
  Q_PROPERTY(QVariantList paneOptions READ paneOptions NOTIFY headerChanged)
  Q_PROPERTY(int pane READ pane NOTIFY paneChanged)
  Q_PROPERTY(bool showsSetup READ showsSetup NOTIFY headerChanged)
  Q_PROPERTY(QVariantList steps READ steps NOTIFY headerChanged)
  Q_PROPERTY(QString stepsLabel READ stepsLabel CONSTANT)
  Q_PROPERTY(bool hasIssue READ hasIssue NOTIFY headerChanged)
  Q_PROPERTY(QString issueText READ issueText NOTIFY headerChanged)
  Q_PROPERTY(corvane::tones::Tone issueTone READ issueTone NOTIFY headerChanged)
  Q_PROPERTY(QString issueAction READ issueAction NOTIFY headerChanged)
  Q_PROPERTY(QString modesLabel READ modesLabel CONSTANT)
  Q_PROPERTY(QVariantList modes READ modes NOTIFY headerChanged)
  Q_PROPERTY(bool showsLockdownWarning READ showsLockdownWarning NOTIFY headerChanged)
  Q_PROPERTY(QString lockdownWarning READ lockdownWarning CONSTANT)
  Q_PROPERTY(QString allowEverythingTitle READ allowEverythingTitle CONSTANT)
  Q_PROPERTY(QString allowEverythingHelp READ allowEverythingHelp CONSTANT)
  Q_PROPERTY(QString searchPlaceholder READ searchPlaceholder CONSTANT)
  Q_PROPERTY(QString search READ search NOTIFY filterChanged)
  Q_PROPERTY(QString hideSystemTitle READ hideSystemTitle CONSTANT)
  Q_PROPERTY(bool hideSystem READ hideSystem NOTIFY filterChanged)
  Q_PROPERTY(QString onlyBlockedTitle READ onlyBlockedTitle CONSTANT)
  Q_PROPERTY(bool onlyBlocked READ onlyBlocked NOTIFY filterChanged)
  Q_PROPERTY(QString layoutLabel READ layoutLabel CONSTANT)
  Q_PROPERTY(QVariantList layoutOptions READ layoutOptions CONSTANT)
  Q_PROPERTY(int layout READ layout NOTIFY layoutChanged)
  Q_PROPERTY(QString clearTitle READ clearTitle CONSTANT)
  Q_PROPERTY(bool canClear READ canClear NOTIFY launchesChanged)
  Q_PROPERTY(int launchPane READ launchPane NOTIFY launchesChanged)
  Q_PROPERTY(QString emptyTitle READ emptyTitle NOTIFY launchesChanged)
  Q_PROPERTY(QString emptyDescription READ emptyDescription NOTIFY launchesChanged)
  Q_PROPERTY(corvane::KeyedListModel* groupedRows READ groupedRows CONSTANT)
  Q_PROPERTY(corvane::KeyedListModel* timelineRows READ timelineRows CONSTANT)
  Q_PROPERTY(bool hasNewLaunches READ hasNewLaunches NOTIFY launchesChanged)
  Q_PROPERTY(QString newLaunchesText READ newLaunchesText NOTIFY launchesChanged)
  Q_PROPERTY(corvane::KeyedListModel* ruleRows READ ruleRows CONSTANT)
  Q_PROPERTY(bool hasRules READ hasRules NOTIFY rulesChanged)
  Q_PROPERTY(QString noRulesTitle READ noRulesTitle CONSTANT)
  Q_PROPERTY(QString noRulesDescription READ noRulesDescription CONSTANT)
  Q_PROPERTY(QString rulesFootnote READ rulesFootnote CONSTANT)
  Q_PROPERTY(QString ruleMenuTitle READ ruleMenuTitle CONSTANT)
  Q_PROPERTY(QString allowHeading READ allowHeading CONSTANT)
  Q_PROPERTY(QString blockHeading READ blockHeading CONSTANT)
  Q_PROPERTY(QString deleteRuleLabel READ deleteRuleLabel CONSTANT)
  Q_PROPERTY(QString enabledLabel READ enabledLabel CONSTANT)

 public:
  enum Pane { Launches, Rules };
  Q_ENUM(Pane)
  enum Layout { Grouped, Timeline };
  Q_ENUM(Layout)
  // What the launch pane draws.
  enum LaunchPane { EmptyLaunches, GroupedLaunches, TimelineLaunches };
  Q_ENUM(LaunchPane)
  // The kinds of the grouped list's rows.
  enum RowKind { GroupRow, ProgramRow };
  Q_ENUM(RowKind)

  struct Environment {
    ClockPtr clock;
    // Where the layout is kept; none: for this run only.
    UserDefaultsPtr defaults;
    // Whether the process guard module is installed.
    std::function<bool()> installed;
    // The banner's Install, Switch On and Try Again: enables the guard's unit (GuardUnit).
    std::function<void()> activate;
    QLocale locale;
    // Where the stores deploy their programs, whose folders the rule menu offers.
    ProgramFileFactsSettings stores;
  };

  ProcessGuardSectionModel(ProcessGuardCenter* guard, Environment environment, QObject* parent = nullptr);

  QString title() const { return QStringLiteral("Processes"); }
  QString detail() const;
  QString decisionPath() const;
  QString paneLabel() const { return QStringLiteral("View"); }
  // Maps of value and title: "Launches", "Rules 3".
  QVariantList paneOptions() const;
  int pane() const { return pane_; }
  bool showsSetup() const { return chain().current.has_value(); }
  QString stepsLabel() const { return QStringLiteral("Guard setup"); }
  // Maps of step, title ("1. Install"), detail, state, stateText, symbol, tint, fill and bar.
  QVariantList steps() const;
  bool hasIssue() const;
  QString issueText() const;
  Tone issueTone() const;
  QString issueAction() const;
  QString modesLabel() const { return QStringLiteral("Mode"); }
  // Maps of mode, name, description, chosen, barTone and accessibleName.
  QVariantList modes() const;
  bool showsLockdownWarning() const;
  QString lockdownWarning() const;
  QString allowEverythingTitle() const { return QStringLiteral("Allow Everything Seen"); }
  QString allowEverythingHelp() const;
  QString searchPlaceholder() const { return QStringLiteral("Filter by name, path or signer"); }
  QString search() const { return search_; }
  QString hideSystemTitle() const { return QStringLiteral("Hide Debian"); }
  bool hideSystem() const { return hideSystem_; }
  QString onlyBlockedTitle() const { return QStringLiteral("Only blocked"); }
  bool onlyBlocked() const { return onlyBlocked_; }
  QString layoutLabel() const { return QStringLiteral("Layout"); }
  QVariantList layoutOptions() const;
  int layout() const { return layout_; }
  QString clearTitle() const { return QStringLiteral("Clear"); }
  bool canClear() const;
  int launchPane() const { return launchPane_; }
  QString emptyTitle() const { return emptyTitle_; }
  QString emptyDescription() const { return emptyDescription_; }
  KeyedListModel* groupedRows() const { return grouped_; }
  KeyedListModel* timelineRows() const { return timeline_; }
  bool hasNewLaunches() const { return newCount_ > 0; }
  QString newLaunchesText() const;
  KeyedListModel* ruleRows() const { return rules_; }
  bool hasRules() const;
  QString noRulesTitle() const { return QStringLiteral("No rules"); }
  QString noRulesDescription() const {
    return QStringLiteral("Add one from a launch with its Rule button. Debian software and Corvane itself always run.");
  }
  QString rulesFootnote() const {
    return QStringLiteral(
        "Debian software and Corvane itself always run. Add a rule from any launch with its Rule button.");
  }
  QString ruleMenuTitle() const { return QStringLiteral("Rule"); }
  QString allowHeading() const { return QStringLiteral("Allow"); }
  QString blockHeading() const { return QStringLiteral("Block"); }
  QString deleteRuleLabel() const { return QStringLiteral("Delete rule"); }
  QString enabledLabel() const { return QStringLiteral("Enabled"); }

  // The section came on screen: the timeline takes its anchor if it has none.
  Q_INVOKABLE void appear();
  Q_INVOKABLE void selectPane(int pane);
  Q_INVOKABLE void setSearch(const QString& text);
  Q_INVOKABLE void setHideSystem(bool hide);
  Q_INVOKABLE void setOnlyBlocked(bool only);
  Q_INVOKABLE void setLayout(int layout);
  Q_INVOKABLE void clear();
  Q_INVOKABLE void chooseMode(int mode);
  Q_INVOKABLE void allowEverythingSeen();
  Q_INVOKABLE void runIssueAction();
  // Opens or closes a group of the grouped list.
  Q_INVOKABLE void toggleGroup(const QString& groupId);
  bool isExpanded(const QString& groupId) const { return expanded_.contains(groupId); }
  // Moves the timeline's anchor to now: the new launches join the list.
  Q_INVOKABLE void showNewLaunches();
  // The rule menu of a row (its `menuPath`): the candidate of `kind` for `action` (0 allow, 1 block).
  Q_INVOKABLE void addRule(const QString& menuPath, int action, int kind);
  Q_INVOKABLE void setRuleEnabled(const QString& ruleId, bool enabled);
  Q_INVOKABLE void removeRule(const QString& ruleId);
  // The grouped list's section header of a row's `section` value: maps of title, titleTone and count.
  Q_INVOKABLE QVariantMap sectionHeader(const QString& section) const;

  // Rebuilds the rows now (tests; otherwise the next turn of the event loop does).
  void flush();
  std::optional<Date> anchor() const { return anchor_; }

 Q_SIGNALS:
  void headerChanged();
  void paneChanged();
  void filterChanged();
  void layoutChanged();
  void launchesChanged();
  void rulesChanged();

 private:
  // The guard centre's program entries, which name the launched programs; none without a centre.
  const DesktopEntryIndex* entries() const { return guard_ ? guard_->programEntries() : nullptr; }
  GuardHealthChain chain() const;
  void schedule();
  void rebuildLaunches();
  void rebuildRules();
  void anchorIfShown();
  // The menu of `exec`: "Allow", its candidates, "Block", its candidates.
  QVariantList menuItems(const ExecInfo& exec) const;

  QPointer<ProcessGuardCenter> guard_;
  Environment environment_;
  KeyedMapRows* grouped_;
  KeyedMapRows* timeline_;
  KeyedMapRows* rules_;
  QTimer coalesce_;
  int pane_ = Launches;
  int layout_ = Grouped;
  QString search_;
  bool hideSystem_ = true;
  bool onlyBlocked_ = false;
  QSet<QString> expanded_;
  std::optional<Date> anchor_;
  int launchPane_ = EmptyLaunches;
  QString emptyTitle_;
  QString emptyDescription_;
  std::size_t newCount_ = 0;
  // The section headers of the grouped list, by section value.
  std::map<int, QVariantMap> headers_;
  // The programs the rule menus are for, by path: their latest launch.
  std::map<std::string, ExecInfo> menuExecs_;
};

}  // namespace corvane
