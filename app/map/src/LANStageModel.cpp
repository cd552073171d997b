#include "corvane/app/map/LANStageModel.hpp"

#include <QDateTime>

namespace corvane {
namespace {

QString qs(const std::string& text) { return QString::fromStdString(text); }

QColor withAlpha(QColor color, double alpha) {
  color.setAlphaF(static_cast<float>(color.alphaF() * alpha));
  return color;
}

QColor white(double alpha) { return QColor::fromRgbF(1, 1, 1, static_cast<float>(alpha)); }
QColor atAlpha(QColor color, double alpha) {
  color.setAlphaF(static_cast<float>(alpha));
  return color;
}

QVariant dashIn(const lanstage::Stroke& stroke) {
  return QVariant::fromValue(QList<qreal>{stroke.dash[0] / stroke.width, stroke.dash[1] / stroke.width});
}

}  // namespace

LANStageModel::LANStageModel(QObject* parent) : QObject(parent) {
  timer_.setInterval(33);
  connect(&timer_, &QTimer::timeout, this,
          [this] { advanceTo(static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000.0); });
}

QVariantMap LANStageModel::ink() {
  return {{"text", MapInk::text()},
          {"textSecondary", MapInk::textSecondary()},
          {"textTertiary", MapInk::textTertiary()},
          {"background", MapInk::background()},
          {"panel", MapInk::surface()},
          {"raised", MapInk::raised()},
          {"blue", MapInk::blue()},
          {"uplink", withAlpha(MapInk::blue(), 0.5)},
          {"red", MapInk::red()},
          {"neon", withAlpha(MapInk::neonGreen(), 0.22)}};
}

QColor LANStageModel::ringColor() const {
  switch (look_) {
    case MapLook::instrument: return white(0.07);
    case MapLook::dots: return withAlpha(MapInk::blue(), 0.35);
    case MapLook::neon: return withAlpha(MapInk::neonGreen(), 0.2);
  }
  return white(0.07);
}

QList<qreal> LANStageModel::ringDash() const {
  // Stroked 1 wide, so points are stroke widths.
  if (look_ == MapLook::dots) return {1.0, 5.0};
  return {2.0, 6.0};
}

QString LANStageModel::subnetLabel() const { return qs(lanstage::subnetLabel(localAddress_).value_or("")); }
QString LANStageModel::addressTail() const { return qs(lanstage::addressTail(localAddress_).value_or("")); }
QString LANStageModel::accessibleValue() const { return qs(lanstage::accessibilityValue(data_)); }

void LANStageModel::setData(const LANMapData& data) {
  if (data == data_) return;
  data_ = data;
  positions_ = lanstage::nodePositions(data_.nodes.size());
  rebuild();
}

void LANStageModel::setLocalAddress(std::optional<std::string> address) {
  if (address == localAddress_) return;
  localAddress_ = std::move(address);
  Q_EMIT sceneChanged();
}

void LANStageModel::setLook(MapLook look) {
  if (look == look_) return;
  look_ = look;
  rebuild();
}

void LANStageModel::setAnimate(bool animate) {
  if (animate == animate_) return;
  animate_ = animate;
  if (animate_) {
    timer_.start();
  } else {
    // Standing still, the dashes start where the pattern does.
    timer_.stop();
    allowOffset_ = askOffset_ = 0;
  }
  Q_EMIT phaseChanged();
}

void LANStageModel::advanceTo(double seconds) {
  const double allow = lanstage::linkStroke(Verdict::allow, animate_, seconds).phase / 1.8;
  const double ask = lanstage::linkStroke(Verdict::ask, animate_, seconds).phase / 1.8;
  if (allow == allowOffset_ && ask == askOffset_) return;
  allowOffset_ = allow;
  askOffset_ = ask;
  Q_EMIT phaseChanged();
}

void LANStageModel::setFocus(std::optional<std::string> selection, std::optional<std::string> hover) {
  if (selection == pointer_.selection && hover == pointer_.hover) return;
  pointer_.selection = std::move(selection);
  pointer_.hover = std::move(hover);
  if (!pointer_.hover) pointer_.hoverPoint.reset();
  rebuild();
}

void LANStageModel::resize(double width, double height) {
  const lanstage::Fit next = lanstage::fit(width, height);
  if (next == fit_) return;
  fit_ = next;
  Q_EMIT layoutChanged();
}

void LANStageModel::hoverAt(double x, double y) {
  follow(lanstage::hovered(pointer_, lanstage::Point{x, y}, fit_, data_.nodes, positions_));
}

void LANStageModel::leave() { follow(lanstage::hovered(pointer_, std::nullopt, fit_, data_.nodes, positions_)); }

void LANStageModel::tapAt(double x, double y) {
  follow(lanstage::tapped(pointer_, lanstage::Point{x, y}, fit_, data_.nodes, positions_));
}

void LANStageModel::follow(const lanstage::Pointer& next) {
  const lanstage::Pointer before = pointer_;
  if (next == before) return;
  pointer_ = next;
  if (next.hover != before.hover || next.hoverPoint != before.hoverPoint) {
    const QPointF at = next.hoverPoint ? QPointF(next.hoverPoint->x, next.hoverPoint->y) : QPointF();
    Q_EMIT hoverRequested(qs(next.hover.value_or("")), at);
  }
  if (next.selection != before.selection) Q_EMIT selectRequested(qs(next.selection.value_or("")));
  if (next.hover != before.hover || next.selection != before.selection) rebuild();
}

void LANStageModel::rebuild() {
  // The hovered node, else the selected one, dims every other link.
  const std::optional<std::string>& focus = pointer_.hover ? pointer_.hover : pointer_.selection;
  std::vector<QVariantMap> nodes, links;
  for (std::size_t i = 0; i < data_.nodes.size() && i < positions_.size(); ++i) {
    const LANMapNode& node = data_.nodes[i];
    const lanstage::Point p = positions_[i];
    const bool busy = !node.flows.empty();
    const Verdict verdict = node.dominantVerdict();
    const QColor ink = MapInk::verdict(verdict);
    const bool selected = pointer_.selection == node.id;
    const bool marked = selected || pointer_.hover == node.id;
    const std::string_view symbol = symbolName(node.kind);
    nodes.push_back(QVariantMap{{"key", qs(node.id)},
                                {"id", qs(node.id)},
                                {"x", p.x},
                                {"y", p.y},
                                {"title", qs(node.name)},
                                {"subtitle", qs(lanstage::subtitle(node))},
                                {"side", static_cast<int>(lanstage::textSide(p))},
                                {"opacity", busy ? 1.0 : 0.6},
                                {"fill", selected ? MapInk::highlight() : MapInk::tile()},
                                {"outline", marked ? MapInk::textSecondary() : white(0.14)},
                                {"dashed", !busy},
                                {"marker", busy},
                                {"markerColor", ink},
                                {"symbol", QString::fromUtf8(symbol.data(), static_cast<qsizetype>(symbol.size()))}});
    if (!busy) continue;
    const lanstage::LinkGeometry link = lanstage::linkGeometry(p);
    links.push_back(QVariantMap{{"key", qs(node.id)},
                                {"id", qs(node.id)},
                                {"sx", link.start.x},
                                {"sy", link.start.y},
                                {"ex", link.end.x},
                                {"ey", link.end.y},
                                {"color", ink},
                                // The solid track the dashes run along.
                                {"trackColor", atAlpha(ink, 0.38)},
                                {"opacity", !focus || focus == node.id ? 1.0 : 0.35},
                                {"verdict", static_cast<int>(verdict)},
                                {"dash", dashIn(lanstage::linkStroke(verdict, false, 0))},
                                {"cross", verdict == Verdict::deny},
                                {"cx", link.cross.x},
                                {"cy", link.cross.y},
                                {"label", qs(lanstage::linkLabel(node))},
                                {"lx", link.label.x},
                                {"ly", link.label.y},
                                {"plateBorder", verdict == Verdict::allow ? white(0.12) : ink}});
  }
  nodes_.setRows(std::move(nodes));
  links_.setRows(std::move(links));
  Q_EMIT sceneChanged();
}

}  // namespace corvane
