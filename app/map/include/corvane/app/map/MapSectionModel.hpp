#pragma once
// The Map section's view model: its four stored choices (view, look, look of the Mini Earth,
// animation budget), the world data it rebuilds at most once a second from the live log and the
// waiting prompts, the world assets it reads off the main thread, the legend's items, counts and
// selected item, the hover tooltip, the texts over the stage, the motion policy (on screen, motion
// not reduced, not idle for 30 s in auto) and the decisions strip's program rows. It hands the world
// stage its assets and data; the stage tells it what is hovered and selected. Main thread.

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QTimer>
#include <QVariantList>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "corvane/app/kit/KeyedListModel.hpp"
#include "corvane/app/kit/RootModelLink.hpp"
#include "corvane/app/lan/LANMapData.hpp"
#include "corvane/app/map/LANStageModel.hpp"
#include "corvane/app/map/MapEnvironment.hpp"
#include "corvane/app/map/MapItemInfo.hpp"
#include "corvane/app/map/MiniEarthStage.hpp"
#include "corvane/app/map/WorldStage.hpp"

namespace corvane {

// Reads the world file and places this computer; a sentence when the file does not read. Any thread.
std::expected<WorldAssets, std::string> loadWorldAssets(const MapWorldSource& source);
// The installed world file, else the build's own when the program runs from its build folder.
std::filesystem::path defaultWorldFile();

class MapSectionModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("The main window's model makes it.")
  // Choices, as their stored texts.
  // The section's fixed texts by name.
  Q_PROPERTY(QVariantMap texts READ texts CONSTANT)
  Q_PROPERTY(QString viewKind READ viewKind NOTIFY changed)
  Q_PROPERTY(QString look READ look NOTIFY changed)
  Q_PROPERTY(QString zoomPreset READ zoomPreset NOTIFY changed)
  Q_PROPERTY(QString animationMode READ animationMode NOTIFY changed)
  Q_PROPERTY(QVariantList viewOptions READ viewOptions NOTIFY changed)
  Q_PROPERTY(QVariantList lookOptions READ lookOptions NOTIFY changed)
  Q_PROPERTY(QVariantList zoomOptions READ zoomOptions NOTIFY changed)
  Q_PROPERTY(QVariantList animationOptions READ animationOptions NOTIFY changed)
  // The stage and what floats over it.
  Q_PROPERTY(bool globe READ globe NOTIFY changed)
  // The local-network diagram is shown, and its model.
  Q_PROPERTY(bool lanShown READ lanShown NOTIFY changed)
  Q_PROPERTY(bool miniShown READ miniShown NOTIFY changed)
  Q_PROPERTY(corvane::LANStageModel* lanStage READ lanStage CONSTANT)
  Q_PROPERTY(bool showZoom READ showZoom NOTIFY changed)
  Q_PROPERTY(bool scanlines READ scanlines NOTIFY changed)
  Q_PROPERTY(bool animate READ animate NOTIFY changed)
  Q_PROPERTY(double frameInterval READ frameInterval NOTIFY changed)
  Q_PROPERTY(QString stageCaption READ stageCaption NOTIFY changed)
  // The stage area's colour: the one the shown stage draws its background in, so the band its
  // captions and source line keep free joins the stage without a seam.
  Q_PROPERTY(QColor stageFill READ stageFill NOTIFY changed)
  Q_PROPERTY(QString stageSubtitle READ stageSubtitle NOTIFY changed)
  Q_PROPERTY(bool showEmpty READ showEmpty NOTIFY changed)
  Q_PROPERTY(QString emptyText READ emptyText NOTIFY changed)
  Q_PROPERTY(QString sourceLine READ sourceLine NOTIFY changed)
  // The legend.
  Q_PROPERTY(QString listTitle READ listTitle NOTIFY changed)
  Q_PROPERTY(int allowCount READ allowCount NOTIFY changed)
  Q_PROPERTY(int askCount READ askCount NOTIFY changed)
  Q_PROPERTY(int denyCount READ denyCount NOTIFY changed)
  // The kit tone each verdict's line and marks are drawn in: { allow, ask, deny }.
  Q_PROPERTY(QVariantMap verdictTones READ verdictTones CONSTANT)
  Q_PROPERTY(QString footnote READ footnote NOTIFY changed)
  Q_PROPERTY(corvane::KeyedListModel* items READ items CONSTANT)
  Q_PROPERTY(QString selection READ selection NOTIFY changed)
  Q_PROPERTY(QString hover READ hover NOTIFY changed)
  Q_PROPERTY(bool attribution READ attribution NOTIFY changed)
  Q_PROPERTY(QString attributionText READ attributionText CONSTANT)
  Q_PROPERTY(QString attributionURL READ attributionURL CONSTANT)
  // The selected (else hovered) item, and the tooltip's item: { title, subtitle, tone (its
  // verdict's), quiet, rows: [{ label, value, approximate, geo }], search }; empty maps for none.
  Q_PROPERTY(QVariantMap detail READ detail NOTIFY changed)
  Q_PROPERTY(QVariantMap tooltip READ tooltip NOTIFY changed)
  // Their marks' tone and quiet, with none shown the tone of an allowed item, so a mark is always
  // handed a tone.
  Q_PROPERTY(corvane::tones::Tone detailTone READ detailTone NOTIFY changed)
  Q_PROPERTY(bool detailQuiet READ detailQuiet NOTIFY changed)
  Q_PROPERTY(corvane::tones::Tone tooltipTone READ tooltipTone NOTIFY changed)
  Q_PROPERTY(bool tooltipQuiet READ tooltipQuiet NOTIFY changed)
  Q_PROPERTY(QPointF hoverPoint READ hoverPoint NOTIFY changed)
  // The decisions strip.
  Q_PROPERTY(bool showDecisions READ showDecisions NOTIFY changed)
  Q_PROPERTY(corvane::KeyedListModel* decisions READ decisions CONSTANT)
  Q_PROPERTY(corvane::RootModelLink* link READ link CONSTANT)
  // Set by the view: whether the section is shown, its window on screen, motion reduced.
  Q_PROPERTY(bool active READ active WRITE setActive NOTIFY changed)
  Q_PROPERTY(bool windowVisible READ windowVisible WRITE setWindowVisible NOTIFY changed)
  Q_PROPERTY(bool reduceMotion READ reduceMotion WRITE setReduceMotion NOTIFY changed)

 public:
  static constexpr const char* viewKey = "corvane.map.view";
  static constexpr const char* styleKey = "corvane.map.style";
  static constexpr const char* miniStyleKey = "corvane.map.miniStyle";
  static constexpr const char* animationKey = "corvane.map.animationMode";
  static constexpr std::size_t destinationLimit = 60;
  static constexpr std::size_t lanNodeLimit = 12;

  explicit MapSectionModel(MapEnvironment* environment, QObject* parent = nullptr);
  ~MapSectionModel() override;

  static QVariantMap texts();
  QString viewKind() const;
  QString look() const;
  QString zoomPreset() const;
  QString animationMode() const;
  QVariantList viewOptions() const;
  QVariantList lookOptions() const;
  QVariantList zoomOptions() const;
  QVariantList animationOptions() const;
  bool globe() const { return kind_ == MapViewKind::globe; }
  bool lanShown() const { return kind_ == MapViewKind::lan; }
  bool miniShown() const { return kind_ == MapViewKind::mini; }
  LANStageModel* lanStage() const { return lanStage_; }
  const LANMapData& lanData() const { return lanData_; }
  bool showZoom() const { return kind_ == MapViewKind::flat; }
  bool scanlines() const { return currentLook() == MapLook::neon && kind_ != MapViewKind::mini; }
  bool animate() const;
  double frameInterval() const;
  QString stageCaption() const;
  QColor stageFill() const;
  QString stageSubtitle() const;
  bool showEmpty() const { return lanShown() ? lanData_.nodes.empty() : world_.destinations.empty(); }
  QString emptyText() const;
  QString sourceLine() const;
  QString listTitle() const;
  int allowCount() const { return shownCounts().allow; }
  int askCount() const { return shownCounts().ask; }
  int denyCount() const { return shownCounts().deny; }
  static QVariantMap verdictTones();
  QString footnote() const;
  KeyedListModel* items() const { return items_; }
  QString selection() const { return QString::fromStdString(selection_.value_or("")); }
  QString hover() const { return QString::fromStdString(hover_.value_or("")); }
  bool attribution() const { return geo_.placesByDatabase(); }
  QString attributionText() const;
  QString attributionURL() const;
  QVariantMap detail() const;
  QVariantMap tooltip() const;
  Tone detailTone() const;
  bool detailQuiet() const;
  Tone tooltipTone() const;
  bool tooltipQuiet() const;
  QPointF hoverPoint() const { return hoverPoint_.value_or(QPointF()); }
  bool showDecisions() const { return !environment_->connectionLog().events().empty(); }
  KeyedListModel* decisions() const { return decisions_; }
  RootModelLink* link() const { return environment_->link(); }
  bool active() const { return active_; }
  void setActive(bool active);
  bool windowVisible() const { return windowVisible_; }
  void setWindowVisible(bool visible);
  bool reduceMotion() const { return reduceMotion_; }
  void setReduceMotion(bool reduce);

  MapViewKind kind() const { return kind_; }
  MapLook currentLook() const { return kind_ == MapViewKind::mini ? miniStyle_ : style_; }
  const WorldMapData& world() const { return world_; }
  const WorldAssets& assets() const { return assets_; }
  bool motionActive() const { return motionActive_; }
  // The legend's items: this computer first, then each destination.
  const std::vector<MapItemInfo>& legendItems() const { return legend_; }
  std::optional<MapItemInfo> tooltipItem(const std::string& id) const;
  // The item `detail` and `tooltip` show, if any.
  std::optional<MapItemInfo> detailItem() const;
  std::optional<MapItemInfo> hoveredItem() const;

  Q_INVOKABLE void setViewKind(const QString& raw);
  Q_INVOKABLE void setLook(const QString& raw);
  Q_INVOKABLE void setZoomPreset(const QString& raw);
  Q_INVOKABLE void setAnimationMode(const QString& raw);
  // A click on a legend row: selects it, or clears the selection when it is selected.
  Q_INVOKABLE void toggleRow(const QString& id);
  // The pointer entered or left a legend row.
  Q_INVOKABLE void enterRow(const QString& id);
  Q_INVOKABLE void leaveRow(const QString& id);
  // The stage's selection and hover (empty id: none).
  Q_INVOKABLE void select(const QString& id);
  Q_INVOKABLE void setHover(const QString& id, QPointF point);
  // "Show connections" for the selected item.
  Q_INVOKABLE void showConnections();
  // Where the tooltip of `size` goes on a stage of `stage` size for the pointer at `at`.
  Q_INVOKABLE QPointF tooltipOrigin(QPointF at, double stageWidth, double stageHeight, double width,
                                    double height) const;
  // The stage the view made: it gets the assets, the data and the zoom targets from here.
  Q_INVOKABLE void attachStage(corvane::WorldStage* stage);
  // The Mini Earth the view made: it gets the assets and the data from here.
  Q_INVOKABLE void attachMiniEarth(corvane::MiniEarthStage* stage);

  // Rebuilds the world data when the change token differs, or always with `force`.
  void refresh(bool force);
  // 30 s without interaction in auto.
  void idleExpired();
  // Whether the world assets are being read.
  bool loadingAssets() const { return loading_; }

 Q_SIGNALS:
  void changed();
  // The world assets were read (or refused), on the main thread.
  void assetsLoaded();

 private:
  void noteInteraction();
  const VerdictCounts& shownCounts() const { return lanShown() ? lanData_.counts : world_.counts; }
  std::optional<std::string> localAddress() const;
  void loadAssets();
  void rebuildLegend();
  void rebuildDecisions();
  void pushToStage();
  void restore();
  void store(const char* key, std::string_view raw);

  QPointer<MapEnvironment> environment_;
  MapViewKind kind_ = MapViewKind::flat;
  MapLook style_ = MapLook::instrument, miniStyle_ = MapLook::neon;
  MapZoomPreset zoom_ = MapZoomPreset::world;
  MapAnimationMode mode_ = MapAnimationMode::automatic;
  std::optional<std::string> selection_, hover_;
  std::optional<QPointF> hoverPoint_;
  WorldAssets assets_;
  WorldMapData world_;
  LANMapData lanData_;
  mapsection::GeoState geo_;
  std::string dataToken_;
  std::vector<MapItemInfo> legend_;
  bool active_ = false, windowVisible_ = true, reduceMotion_ = false, motionActive_ = true;
  bool loading_ = false, loaded_ = false, decisionsShown_ = false;
  std::thread loader_;
  KeyedMapRows* items_;
  KeyedMapRows* decisions_;
  LANStageModel* lanStage_;
  std::shared_ptr<const OUIDatabase> makers_;
  QPointer<WorldStage> stage_;
  QPointer<MiniEarthStage> miniEarth_;
  QTimer refreshTimer_, idleTimer_;
};

}  // namespace corvane
