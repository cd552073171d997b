#pragma once
// The tray item and its panel, as far as the shell fills them: the tray symbol (a pending prompt,
// else the protection status) with its accessible label (the camera and microphone in use), the
// panel's content (TrayPanelModel over this application's model: header,
// pulse or set-up row, switches, device and recent rows, the geek figures, throughput and
// interface plates) and its footer, the ways on to the main window and out with the mode switch
// between them. While prompts wait, the header's button posts showPromptNotification, which the
// prompt presenter answers. Nothing in the panel ticks while it is closed. It reads the centres it
// is handed and the root model's protection. Main thread.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <memory>

#include "corvane/app/connections/ConnectionLog.hpp"
#include "corvane/app/devices/DeviceCenter.hpp"
#include "corvane/app/filtercontrol/RulesClient.hpp"
#include "corvane/app/modules/ManagedSettingsCenter.hpp"
#include "corvane/app/prompts/PromptCenter.hpp"
#include "corvane/app/shell/AppModel.hpp"
#include "corvane/app/shell/AppModelLink.hpp"
#include "corvane/app/shell/AppTrayPanelLink.hpp"
#include "corvane/app/shell/InterfaceSettings.hpp"
#include "corvane/app/shell/ModeSwitch.hpp"
#include "corvane/app/shell/TrayPanelModel.hpp"
#include "corvane/app/traffic/GeekInterfacesPlateModel.hpp"
#include "corvane/app/traffic/GeekThroughputPlateModel.hpp"
#include "corvane/app/traffic/InterfaceMonitor.hpp"
#include "corvane/app/traffic/ThroughputMonitor.hpp"
#include "corvane/platform/Clock.hpp"
#include "corvane/platform/Scheduler.hpp"
#include "corvane/platform/linux/UserDefaults.hpp"

namespace corvane {

class TrayViewModel : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString symbol READ symbol NOTIFY changed)
  Q_PROPERTY(QString accessibleLabel READ accessibleLabel NOTIFY changed)
  Q_PROPERTY(QString statusTitle READ statusTitle NOTIFY changed)
  Q_PROPERTY(QString statusSymbol READ statusSymbol NOTIFY changed)
  Q_PROPERTY(corvane::tones::Tone statusSymbolTone READ statusSymbolTone NOTIFY changed)
  Q_PROPERTY(QString openTitle READ openTitle CONSTANT)
  Q_PROPERTY(QString quitTitle READ quitTitle CONSTANT)
  Q_PROPERTY(QString openKeyCap READ openKeyCap CONSTANT)
  Q_PROPERTY(QString quitKeyCap READ quitKeyCap CONSTANT)
  Q_PROPERTY(bool promptsWaiting READ promptsWaiting NOTIFY changed)
  Q_PROPERTY(QString waitingTitle READ waitingTitle NOTIFY changed)
  Q_PROPERTY(QString waitingHelp READ waitingHelp CONSTANT)
  // [{ start (seconds since 1970), verdict, count }], three a minute, oldest first.
  Q_PROPERTY(QVariantList pulse READ pulse NOTIFY pulseChanged)
  Q_PROPERTY(QString pulseFrom READ pulseFrom CONSTANT)
  Q_PROPERTY(QString pulseTo READ pulseTo CONSTANT)
  Q_PROPERTY(QString pulseAllowed READ pulseAllowed CONSTANT)
  Q_PROPERTY(QString pulseBlocked READ pulseBlocked CONSTANT)
  Q_PROPERTY(QString pulseSeparator READ pulseSeparator CONSTANT)
  Q_PROPERTY(QString pulseAsked READ pulseAsked CONSTANT)
  Q_PROPERTY(QObject* panel READ panel CONSTANT)
  Q_PROPERTY(QObject* throughputPlate READ throughputPlate CONSTANT)
  Q_PROPERTY(QObject* interfacesPlate READ interfacesPlate CONSTANT)
  // None without the interface settings.
  Q_PROPERTY(QObject* modeSwitch READ modeSwitch CONSTANT)

 public:
  // Posted, with no object, by the waiting row; the prompt presenter raises its shown panel on it.
  static constexpr const char* showPromptNotification = "CorvaneShowPrompt";

  // The pulse's span and how often it moves on while the panel is seen.
  static constexpr int pulseMinutes = 30;
  static constexpr std::chrono::seconds pulseInterval{15};

  // The raw pointers are required and outlive the tray's model, as the model does (the root
  // model's centres).
  struct Parts {
    // What the panel's link to the root model (the lock banners) and its link into the
    // application (status, set-up, switches) read.
    AppModelLink::Parts root;
    AppTrayPanelLink::Parts link;
    // What the panel's rows and the geek plates show.
    ConnectionLog* connectionLog = nullptr;
    PromptCenter* prompts = nullptr;
    DeviceCenter* devices = nullptr;
    InterfaceMonitor* interfaces = nullptr;
    ThroughputMonitor* throughput = nullptr;
    // Its settings' changes redraw the tray symbol and label.
    RulesClient* rules = nullptr;
    // A forced mode or locked settings disable the mode switch.
    ManagedSettingsCenter* managed = nullptr;
    SchedulerPtr mainThread;
    ClockPtr clock;
    // Where the throughput plate keeps its choices.
    UserDefaultsPtr defaults;
    // None: programs are named by their paths alone.
    std::shared_ptr<const DesktopEntryIndex> programEntries;
  };

  // Without `interface` the panel's mode is kept here (simple at first) and there is no switch.
  TrayViewModel(AppModel* model, Parts parts, InterfaceSettings* interface = nullptr, QObject* parent = nullptr);
  ~TrayViewModel() override;

  QString symbol() const;
  // "Corvane, Protected, camera in use, microphone in use": the tray icon's tooltip.
  QString accessibleLabel() const;
  QString statusTitle() const;
  QString statusSymbol() const;
  Tone statusSymbolTone() const;
  QString openTitle() const { return QStringLiteral("Open Corvane"); }
  QString quitTitle() const { return QStringLiteral("Quit"); }
  QString openKeyCap() const { return QString::fromUtf8(corvane::openKeyCap); }
  QString quitKeyCap() const { return QString::fromUtf8(corvane::quitKeyCap); }
  bool promptsWaiting() const;
  // "3 waiting for a decision. Show the prompt."; empty while none waits.
  QString waitingTitle() const;
  QString waitingHelp() const { return QStringLiteral("Show the waiting prompts"); }
  QVariantList pulse() const { return panel_->pulse(); }
  QString pulseFrom() const { return QStringLiteral("30 min ago"); }
  QString pulseTo() const { return QStringLiteral("now"); }
  QString pulseAllowed() const { return QStringLiteral("allowed, "); }
  QString pulseBlocked() const { return QStringLiteral("blocked"); }
  QString pulseSeparator() const { return QStringLiteral(", "); }
  QString pulseAsked() const { return QStringLiteral("asked"); }

  TrayPanelModel* panelModel() const { return panel_.get(); }
  QObject* panel() const { return panel_.get(); }
  QObject* throughputPlate() const { return throughput_.get(); }
  QObject* interfacesPlate() const { return interfaces_.get(); }
  QObject* modeSwitch() const { return modeSwitch_.get(); }
  // The panel's link to the root model (the update lock banner reads the lock through it).
  AppModelLink* rootLink() const { return root_.get(); }

  // The panel came into sight, with Alt held or not (its live rows start) or left it (they stop).
  void setPanelVisible(bool visible, bool altHeld = false);

  Q_INVOKABLE void openMainWindow() {
    Q_EMIT closePanelRequested();
    Q_EMIT openMainWindowRequested();
  }
  Q_INVOKABLE void quit() { Q_EMIT quitRequested(); }
  // Posts showPromptNotification while prompts wait; nothing otherwise.
  Q_INVOKABLE void showWaitingPrompts();

 Q_SIGNALS:
  void changed();
  void openMainWindowRequested();
  void quitRequested();
  // showPromptNotification, on the main thread.
  void showPromptPosted();
  void pulseChanged();
  // A row opens another window: the panel goes first.
  void closePanelRequested();
  // The set-up row: the guide, over the main window.
  void setupGuideRequested();

 private:
  // What the panel's QML binds to goes on the next turn of the event loop, so a view that still
  // shows it never reads a model that is already gone.
  struct LaterDelete {
    void operator()(QObject* object) const { object->deleteLater(); }
  };
  template <class T>
  using Shown = std::unique_ptr<T, LaterDelete>;

  void updateModeSwitch();

  QPointer<AppModel> model_;
  PromptCenter* prompts_;
  DeviceCenter* devices_;
  ManagedSettingsCenter* managed_;
  Shown<AppModelLink> root_;
  Shown<AppTrayPanelLink> link_;
  Shown<TrayPanelModel> panel_;
  Shown<GeekThroughputPlateModel> throughput_;
  Shown<GeekInterfacesPlateModel> interfaces_;
  Shown<ModeSwitchModel> modeSwitch_;
};

}  // namespace corvane
