#pragma once
// The tray panel's view model, simple and geek: the header (badge, title, status line, waiting
// button), the pulse or the set-up row, the switches with their confirmation cards and the
// update-lock notice, the camera and microphone rows, the recent connections and the geek
// figures. What it shows comes from the pure rows of this area; the live parts redraw through
// their panel timelines, which tick only while the panel is shown and exposed.
//
// Opening the panel (panelShown) takes the peek from Alt, reconnects a disconnected filter client,
// starts interface sampling and starts the throughput monitor when its data is missing or more
// than 3 s old; closing it stops interface sampling and ends the peek. Main thread.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <memory>

#include "corvane/app/connections/ConnectionLog.hpp"
#include "corvane/app/devices/DeviceCenter.hpp"
#include "corvane/app/kit/KeyedListModel.hpp"
#include "corvane/app/kit/RootModelLink.hpp"
#include "corvane/app/prompts/PromptCenter.hpp"
#include "corvane/app/shell/PanelTimeline.hpp"
#include "corvane/app/shell/TrayFigures.hpp"
#include "corvane/app/shell/TrayInspectorRow.hpp"
#include "corvane/app/shell/TrayModeRows.hpp"
#include "corvane/app/shell/TrayPanelLink.hpp"
#include "corvane/app/traffic/InterfaceMonitor.hpp"
#include "corvane/app/traffic/ThroughputMonitor.hpp"
#include "corvane/platform/Clock.hpp"
#include "corvane/platform/Scheduler.hpp"

namespace corvane {

class DesktopEntryIndex;

class TrayPanelModel : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool geek READ geek NOTIFY modeChanged)
  Q_PROPERTY(bool peek READ peek NOTIFY modeChanged)
  Q_PROPERTY(int panelWidth READ panelWidth NOTIFY modeChanged)
  Q_PROPERTY(int deckCap READ deckCap CONSTANT)

  Q_PROPERTY(QString headerSymbol READ headerSymbol NOTIFY changed)
  Q_PROPERTY(corvane::tones::Tone badgeTone READ badgeTone NOTIFY changed)
  Q_PROPERTY(corvane::tones::Tone titleTone READ titleTone NOTIFY changed)
  Q_PROPERTY(QString statusTitle READ statusTitle NOTIFY changed)
  Q_PROPERTY(QString statusLine READ statusLine NOTIFY statusLineChanged)
  Q_PROPERTY(bool promptsWaiting READ promptsWaiting NOTIFY changed)
  Q_PROPERTY(QString waitingText READ waitingText NOTIFY changed)
  Q_PROPERTY(QString waitingAccessibility READ waitingAccessibility NOTIFY changed)
  Q_PROPERTY(QString waitingHelp READ waitingHelp CONSTANT)

  Q_PROPERTY(corvane::TrayInspectorRowModel* inspectorRow READ inspectorRow CONSTANT)
  Q_PROPERTY(bool setupUnfinished READ isSetupUnfinished NOTIFY changed)
  Q_PROPERTY(QString setupTitle READ setupTitle CONSTANT)
  Q_PROPERTY(QString setupSubtitle READ setupSubtitle NOTIFY changed)
  Q_PROPERTY(QString setupAccessibility READ setupAccessibility CONSTANT)
  Q_PROPERTY(QVariantList pulse READ pulse NOTIFY pulseChanged)
  Q_PROPERTY(QString pulseFrom READ pulseFrom CONSTANT)
  Q_PROPERTY(QString pulseTo READ pulseTo CONSTANT)
  Q_PROPERTY(QString pulseAllowed READ pulseAllowed CONSTANT)
  Q_PROPERTY(QString pulseBlocked READ pulseBlocked CONSTANT)
  Q_PROPERTY(QString pulseSeparator READ pulseSeparator CONSTANT)
  Q_PROPERTY(QString pulseAsked READ pulseAsked CONSTANT)

  Q_PROPERTY(bool updateLockShown READ updateLockShown NOTIFY changed)
  Q_PROPERTY(QString updateLockTitle READ updateLockTitle NOTIFY changed)
  Q_PROPERTY(bool restartShown READ restartShown NOTIFY changed)
  Q_PROPERTY(QString restartTitle READ restartTitle CONSTANT)
  Q_PROPERTY(QString unlockTitle READ unlockTitle CONSTANT)
  Q_PROPERTY(QString recentCaption READ recentCaption CONSTANT)
  Q_PROPERTY(QVariantMap protectionRow READ protectionRowMap NOTIFY changed)
  Q_PROPERTY(QVariantMap travelRow READ travelRowMap NOTIFY changed)
  Q_PROPERTY(QVariantMap lockRow READ lockRowMap NOTIFY changed)
  // -1 none, 0 Travel Mode, 1 Network Lock.
  Q_PROPERTY(int confirming READ confirming NOTIFY confirmingChanged)
  Q_PROPERTY(QVariantMap card READ card NOTIFY confirmingChanged)

  // Roles symbol, title, summary; keyed by the device's symbol.
  Q_PROPERTY(corvane::KeyedListModel* deviceRows READ deviceRows CONSTANT)
  // Roles id, verdict, path, name, remote, age; keyed by the event.
  Q_PROPERTY(corvane::KeyedListModel* recentRows READ recentRows CONSTANT)
  Q_PROPERTY(QString recentPlaceholder READ recentPlaceholder NOTIFY recentChanged)
  Q_PROPERTY(QVariantList figures READ figures NOTIFY figuresChanged)
  Q_PROPERTY(bool figuresDimmed READ figuresDimmed NOTIFY changed)

 public:
  static constexpr int simpleWidth = 330;
  static constexpr int geekWidth = 440;

  struct Parts {
    TrayPanelLink* link = nullptr;
    RootModelLink* root = nullptr;
    ConnectionLog* log = nullptr;
    PromptCenter* prompts = nullptr;
    DeviceCenter* devices = nullptr;
    InterfaceMonitor* interfaces = nullptr;
    ThroughputMonitor* throughput = nullptr;
    SchedulerPtr scheduler;
    ClockPtr clock;
    // The desktop's program entries that name the recent flows' programs; none: their paths alone.
    std::shared_ptr<const DesktopEntryIndex> programEntries;
  };

  explicit TrayPanelModel(Parts parts, QObject* parent = nullptr);
  ~TrayPanelModel() override;

  // The panel came on screen (with Alt held: the geek panel for this opening) or left it.
  void panelShown(bool altHeld);
  void panelHidden();
  bool panelVisible() const { return visible_; }

  bool geek() const;
  bool peek() const { return peek_; }
  int panelWidth() const { return geek() ? geekWidth : simpleWidth; }
  int deckCap() const { return 720; }
  // The mode switch's write: stores the mode and ends a peek.
  Q_INVOKABLE void setGeekMode(bool geek);

  QString headerSymbol() const;
  Tone badgeTone() const;
  Tone titleTone() const;
  QString statusTitle() const;
  QString statusLine() const;
  bool promptsWaiting() const;
  QString waitingText() const;
  QString waitingAccessibility() const;
  QString waitingHelp() const { return QStringLiteral("Show the waiting prompts"); }

  bool isSetupUnfinished() const;
  QString setupTitle() const { return QStringLiteral("Finish setting up Corvane"); }
  QString setupSubtitle() const;
  QString setupAccessibility() const { return QStringLiteral("Finish setting up Corvane. Opens the setup guide."); }
  QVariantList pulse() const { return pulse_; }
  QString pulseFrom() const { return QStringLiteral("30 min ago"); }
  QString pulseTo() const { return QStringLiteral("now"); }
  QString pulseAllowed() const { return QStringLiteral("allowed, "); }
  QString pulseBlocked() const { return QStringLiteral("blocked"); }
  QString pulseSeparator() const { return QStringLiteral(", "); }
  QString pulseAsked() const { return QStringLiteral("asked"); }

  bool updateLockShown() const;
  QString updateLockTitle() const;
  bool restartShown() const;
  QString restartTitle() const { return QStringLiteral("Restart Now"); }
  QString unlockTitle() const { return QStringLiteral("Unlock Now"); }
  QString recentCaption() const { return QStringLiteral("Recent"); }
  QVariantMap protectionRowMap() const;
  QVariantMap travelRowMap() const;
  QVariantMap lockRowMap() const;
  int confirming() const;
  QVariantMap card() const;

  KeyedMapRows* deviceRows() { return &deviceRows_; }
  KeyedMapRows* recentRows() { return &recentRows_; }
  QString recentPlaceholder() const { return recentPlaceholder_; }
  QVariantList figures() const { return figures_; }
  bool figuresDimmed() const;
  // How often the figures' content was counted (they are cached until the log changes).
  int figureRebuilds() const { return figureCounter_.rebuilds(); }

  // The timelines, for tests: the status line (1 s, geek only), recent and devices (5 s), the
  // figures (5 s, geek only), the pulse (15 s).
  const PanelTimeline& statusTimeline() const { return *statusTimeline_; }
  const PanelTimeline& recentTimeline() const { return *recentTimeline_; }
  const PanelTimeline& pulseTimeline() const { return *pulseTimeline_; }

  Q_INVOKABLE void setProtection(bool on);
  // mode: 0 Travel Mode, 1 Network Lock.
  Q_INVOKABLE void requestMode(int mode, bool on);
  Q_INVOKABLE void confirmMode();
  Q_INVOKABLE void cancelMode();
  Q_INVOKABLE void modeShortcut(int mode);
  Q_INVOKABLE void restartNow();
  Q_INVOKABLE void unlockNow();
  Q_INVOKABLE void openSetupGuide();
  // Posts the show-prompt notice while prompts wait.
  Q_INVOKABLE void showWaitingPrompts();

 Q_SIGNALS:
  void changed();
  void modeChanged();
  void statusLineChanged();
  void pulseChanged();
  void confirmingChanged();
  void recentChanged();
  void figuresChanged();
  // The set-up row and other rows that open a window close the panel first.
  void closePanelRequested();
  void showPromptPosted();

 public:
  TrayInspectorRowModel* inspectorRow() const { return inspectorRow_.get(); }

 private:
  PanelStatusInputs inputs() const;
  TrayModeInputs modeInputs() const;
  void updateTimelines();
  void refreshPulse();
  void refreshRecent();
  void refreshDevices();
  void refreshFigures();
  void apply(const std::optional<NetworkRestrictions>& change);

  Parts parts_;
  bool visible_ = false;
  bool peek_ = false;
  bool storedGeek_ = false;
  TrayModeConfirmation confirmation_;
  TrayFigures figureCounter_;
  std::unique_ptr<TrayInspectorRowModel> inspectorRow_;
  std::unique_ptr<PanelTimeline> statusTimeline_;
  std::unique_ptr<PanelTimeline> recentTimeline_;
  std::unique_ptr<PanelTimeline> devicesTimeline_;
  std::unique_ptr<PanelTimeline> figuresTimeline_;
  std::unique_ptr<PanelTimeline> pulseTimeline_;
  QVariantList pulse_;
  KeyedMapRows deviceRows_{{"symbol", "title", "summary"}};
  KeyedMapRows recentRows_{{"id", "verdict", "path", "name", "remote", "age"}};
  QString recentPlaceholder_;
  QVariantList figures_;
};

}  // namespace corvane
