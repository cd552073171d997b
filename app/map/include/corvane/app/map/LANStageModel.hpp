#pragma once
// The local-network diagram's view model: from the section's diagram data, this computer's
// address, the look, the animate flag and the section's selection and hover it decides every
// node's place, tile, marker and texts, every link's ends, colour, dashes, label and dimming, the
// rings, the subnet label and the uplink; it turns pointer movement and taps into the section's
// hover and selection, and marches the dashes at 30 frames a second while it animates. The one
// QML file LANStage only draws what it lists, in the 1000 by 620 design space. Main thread.

#include <QtQml/qqmlregistration.h>
#include <QColor>
#include <QElapsedTimer>
#include <QObject>
#include <QPointF>
#include <QTimer>
#include <optional>
#include <string>
#include <vector>

#include "corvane/app/kit/KeyedListModel.hpp"
#include "corvane/app/kit/MapInk.hpp"
#include "corvane/app/lan/LANMapData.hpp"
#include "corvane/app/map/LANStageLayout.hpp"

namespace corvane {

class LANStageModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("The Map section's model makes it.")
  // The fit of the design space into the view.
  Q_PROPERTY(double scale READ scale NOTIFY layoutChanged)
  Q_PROPERTY(double offsetX READ offsetX NOTIFY layoutChanged)
  Q_PROPERTY(double offsetY READ offsetY NOTIFY layoutChanged)
  // { x, y, title, subtitle, side (0 right, 1 left, 2 below), opacity, fill, outline, dashed,
  //   marker, markerColor, symbol }
  Q_PROPERTY(corvane::KeyedListModel* nodes READ nodes CONSTANT)
  // { sx, sy, ex, ey, color, trackColor, opacity, verdict, dash (in stroke widths), cross, cx, cy,
  //   label, lx, ly, plateBorder }
  Q_PROPERTY(corvane::KeyedListModel* links READ links CONSTANT)
  Q_PROPERTY(QColor ringColor READ ringColor NOTIFY sceneChanged)
  Q_PROPERTY(QList<qreal> ringDash READ ringDash NOTIFY sceneChanged)
  Q_PROPERTY(bool glow READ glow NOTIFY sceneChanged)
  Q_PROPERTY(QColor homeOutline READ homeOutline NOTIFY sceneChanged)
  Q_PROPERTY(QString subnetLabel READ subnetLabel NOTIFY sceneChanged)
  Q_PROPERTY(QString addressTail READ addressTail NOTIFY sceneChanged)
  Q_PROPERTY(bool uplink READ uplink NOTIFY sceneChanged)
  Q_PROPERTY(QString uplinkText READ uplinkText CONSTANT)
  Q_PROPERTY(QString homeTitle READ homeTitle CONSTANT)
  Q_PROPERTY(QString accessibleName READ accessibleName CONSTANT)
  Q_PROPERTY(QString accessibleValue READ accessibleValue NOTIFY sceneChanged)
  // The marching dashes' offsets, in stroke widths, for allowed and asked links.
  Q_PROPERTY(double allowOffset READ allowOffset NOTIFY phaseChanged)
  Q_PROPERTY(double askOffset READ askOffset NOTIFY phaseChanged)
  Q_PROPERTY(bool ticking READ ticking NOTIFY phaseChanged)
  // The fixed colours the diagram draws with: text, textSecondary, textTertiary, background,
  // panel, raised, blue, red, neon.
  Q_PROPERTY(QVariantMap ink READ ink CONSTANT)

 public:
  explicit LANStageModel(QObject* parent = nullptr);

  double scale() const { return fit_.scale; }
  double offsetX() const { return fit_.dx; }
  double offsetY() const { return fit_.dy; }
  KeyedListModel* nodes() { return &nodes_; }
  KeyedListModel* links() { return &links_; }
  QColor ringColor() const;
  QList<qreal> ringDash() const;
  bool glow() const { return look_ == MapLook::neon; }
  QColor homeOutline() const { return glow() ? MapInk::neonGreen() : MapInk::blue(); }
  QString subnetLabel() const;
  QString addressTail() const;
  bool uplink() const { return !data_.nodes.empty() && data_.nodes.front().isGateway; }
  static QString uplinkText() { return QStringLiteral("Gateway, to the internet"); }
  static QString homeTitle() { return QStringLiteral("This computer"); }
  static QString accessibleName() { return QStringLiteral("Local network diagram"); }
  QString accessibleValue() const;
  double allowOffset() const { return allowOffset_; }
  double askOffset() const { return askOffset_; }
  bool ticking() const { return timer_.isActive(); }
  static QVariantMap ink();

  // What the section hands the stage.
  void setData(const LANMapData& data);
  void setLocalAddress(std::optional<std::string> address);
  void setLook(MapLook look);
  void setAnimate(bool animate);
  void setFocus(std::optional<std::string> selection, std::optional<std::string> hover);
  const LANMapData& data() const { return data_; }
  const std::vector<lanstage::Point>& positions() const { return positions_; }
  // The marching dashes at `seconds` (the timer calls it; tests drive it).
  void advanceTo(double seconds);

  // The view's size; the pointer over the stage (in the view's coordinates) and its leaving; a tap.
  Q_INVOKABLE void resize(double width, double height);
  Q_INVOKABLE void hoverAt(double x, double y);
  Q_INVOKABLE void leave();
  Q_INVOKABLE void tapAt(double x, double y);

 Q_SIGNALS:
  void layoutChanged();
  void sceneChanged();
  void phaseChanged();
  // The section's hover and selection as the pointer sets them (empty: none).
  void hoverRequested(const QString& id, QPointF point);
  void selectRequested(const QString& id);

 private:
  void rebuild();
  void follow(const lanstage::Pointer& next);

  LANMapData data_;
  std::vector<lanstage::Point> positions_;
  std::optional<std::string> localAddress_;
  MapLook look_ = MapLook::instrument;
  bool animate_ = false;
  lanstage::Pointer pointer_;
  lanstage::Fit fit_;
  // Keyed by node id: a hover or a pick changes the tiles and links it marks or dims, and leaves
  // the others' items as they are.
  KeyedMapRows nodes_{{"key", "id", "x", "y", "title", "subtitle", "side", "opacity", "fill", "outline", "dashed",
                       "marker", "markerColor", "symbol"}};
  KeyedMapRows links_{{"key", "id", "sx", "sy", "ex", "ey", "color", "trackColor", "opacity", "verdict", "dash",
                       "cross", "cx", "cy", "label", "lx", "ly", "plateBorder"}};
  double allowOffset_ = 0, askOffset_ = 0;
  QTimer timer_;
  QElapsedTimer clock_;
};

}  // namespace corvane
