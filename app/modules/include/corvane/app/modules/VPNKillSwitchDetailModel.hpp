#pragma once
// The VPN kill switch module's panel over its centre: the phase's header and sentence, the route
// diagram, what passes while it blocks, the servers kept for the tunnel's return and, while it
// blocks, the way to switch the module off, and while that waits for the filter or did not go
// through, that the filter still blocks and why. Everything shown comes from VPNKillSwitchPanel;
// the one action goes to the module manager. Main thread.

#include <QtQml/qqmlregistration.h>

#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>
#include <functional>
#include <string_view>

#include "corvane/app/modules/VPNKillSwitchCenter.hpp"
#include "corvane/app/modules/VPNKillSwitchPanel.hpp"

namespace corvane {

class VPNKillSwitchDetailModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Made by the modules catalogue's model.")
  Q_PROPERTY(Phase phase READ phase NOTIFY changed)
  Q_PROPERTY(QString title READ title NOTIFY changed)
  Q_PROPERTY(QString symbol READ symbol NOTIFY changed)
  Q_PROPERTY(corvane::tones::Tone symbolTone READ symbolTone NOTIFY changed)
  // Empty unless the tunnel is up over a known interface.
  Q_PROPERTY(QString via READ via NOTIFY changed)
  Q_PROPERTY(bool showsBlockingTag READ showsBlockingTag NOTIFY changed)
  Q_PROPERTY(QString blockingTag READ blockingTag CONSTANT)
  Q_PROPERTY(QString status READ status NOTIFY changed)
  Q_PROPERTY(corvane::tones::Tone edgeTone READ edgeTone NOTIFY changed)
  // The diagram's three boxes: { title, detail, monospaced, symbol, symbolShown, tone,
  // border }.
  Q_PROPERTY(QVariantMap computerNode READ computerNode NOTIFY changed)
  Q_PROPERTY(QVariantMap tunnelNode READ tunnelNode NOTIFY changed)
  Q_PROPERTY(QVariantMap internetNode READ internetNode NOTIFY changed)
  Q_PROPERTY(corvane::tones::Tone linkTone READ linkTone NOTIFY changed)
  // A ShapePath stroke style (solid or dashed) and its pattern in units of the line's width.
  Q_PROPERTY(int linkStrokeStyle READ linkStrokeStyle NOTIFY changed)
  Q_PROPERTY(QList<qreal> linkDashPattern READ linkDashPattern NOTIFY changed)
  Q_PROPERTY(QString diagramSummary READ diagramSummary NOTIFY changed)
  Q_PROPERTY(QString whileBlockingTitle READ whileBlockingTitle CONSTANT)
  // { label, tag, tagTone, explanation } per line.
  Q_PROPERTY(QVariantList allowances READ allowances CONSTANT)
  Q_PROPERTY(QString serversTitle READ serversTitle CONSTANT)
  Q_PROPERTY(QStringList servers READ servers NOTIFY changed)
  Q_PROPERTY(bool hasServers READ hasServers NOTIFY changed)
  Q_PROPERTY(QString noServersText READ noServersText NOTIFY changed)
  Q_PROPERTY(QString wireGuardNote READ wireGuardNote CONSTANT)
  Q_PROPERTY(bool offersTurnOff READ offersTurnOff NOTIFY changed)
  // False while turning off waits for the filter's answer.
  Q_PROPERTY(bool canTurnOff READ canTurnOff NOTIFY changed)
  // The filter still blocks: turning off waits for the password, or did not go through and why.
  Q_PROPERTY(bool noticeShown READ noticeShown NOTIFY changed)
  Q_PROPERTY(QString noticeText READ noticeText NOTIFY changed)
  Q_PROPERTY(corvane::tones::Tone noticeTone READ noticeTone CONSTANT)
  Q_PROPERTY(QString stuckText READ stuckText CONSTANT)
  Q_PROPERTY(QString turnOffTitle READ turnOffTitle CONSTANT)

 public:
  enum Phase { Up, Blocking, Watching };
  Q_ENUM(Phase)

  // `turnOff` switches the module off through the module manager.
  VPNKillSwitchDetailModel(VPNKillSwitchCenter* centre, std::function<void()> turnOff, QObject* parent = nullptr);

  const VPNKillSwitchPanel& panel() const { return panel_; }
  Phase phase() const;
  QString title() const { return q(panel_.title()); }
  QString symbol() const { return q(panel_.symbol()); }
  Tone symbolTone() const { return panel_.symbolTone(); }
  QString via() const { return q(panel_.via().value_or("")); }
  bool showsBlockingTag() const { return panel_.showsBlockingTag(); }
  QString blockingTag() const { return q(killswitch_texts::blockingTag); }
  QString status() const { return q(panel_.status()); }
  Tone edgeTone() const { return panel_.edge(); }
  QVariantMap computerNode() const { return node(panel_.diagram().computer()); }
  QVariantMap tunnelNode() const { return node(panel_.diagram().tunnel()); }
  QVariantMap internetNode() const { return node(panel_.diagram().internet()); }
  Tone linkTone() const { return panel_.diagram().link().tone; }
  int linkStrokeStyle() const;
  QList<qreal> linkDashPattern() const;
  QString diagramSummary() const { return q(panel_.diagram().accessibilitySummary()); }
  QString whileBlockingTitle() const { return q(killswitch_texts::whileBlocking); }
  QVariantList allowances() const;
  QString serversTitle() const { return q(killswitch_texts::serversTitle); }
  QStringList servers() const;
  bool hasServers() const { return !panel_.servers.empty(); }
  QString noServersText() const { return q(panel_.noServersText()); }
  QString wireGuardNote() const { return q(killswitch_texts::wireGuardNote); }
  bool offersTurnOff() const { return panel_.offersTurnOff(); }
  bool canTurnOff() const { return panel_.canTurnOff(); }
  bool noticeShown() const { return panel_.notice().has_value(); }
  QString noticeText() const { return QString::fromStdString(panel_.notice().value_or("")); }
  Tone noticeTone() const { return Tone::Amber; }
  QString stuckText() const { return q(killswitch_texts::stuck); }
  QString turnOffTitle() const { return q(killswitch_texts::turnOff); }

  Q_INVOKABLE void turnOff();
  void refresh();

 Q_SIGNALS:
  void changed();

 private:
  static QString q(std::string_view text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }
  static QVariantMap node(const VPNRouteDiagram::Node& node);

  QPointer<VPNKillSwitchCenter> centre_;
  std::function<void()> turnOff_;
  VPNKillSwitchPanel panel_;
};

}  // namespace corvane
