#include "corvane/app/modules/VPNKillSwitchDetailModel.hpp"

#include <utility>

namespace corvane {

// The width the diagram's links are drawn at, which a ShapePath's dash pattern is counted in.
constexpr double linkWidth = 2;

VPNKillSwitchDetailModel::VPNKillSwitchDetailModel(VPNKillSwitchCenter* centre, std::function<void()> turnOff,
                                                   QObject* parent)
    : QObject(parent), centre_(centre), turnOff_(std::move(turnOff)) {
  if (centre_) {
    connect(centre_, &VPNKillSwitchCenter::tunnelChanged, this, &VPNKillSwitchDetailModel::refresh);
    connect(centre_, &VPNKillSwitchCenter::activeChanged, this, &VPNKillSwitchDetailModel::refresh);
  }
  refresh();
}

VPNKillSwitchDetailModel::Phase VPNKillSwitchDetailModel::phase() const {
  switch (panel_.phase) {
    case VPNKillSwitchPhase::up: return Up;
    case VPNKillSwitchPhase::blocking: return Blocking;
    case VPNKillSwitchPhase::watching: break;
  }
  return Watching;
}

int VPNKillSwitchDetailModel::linkStrokeStyle() const {
  return panel_.diagram().link().dashOff > 0 ? Qt::DashLine : Qt::SolidLine;
}

QList<qreal> VPNKillSwitchDetailModel::linkDashPattern() const {
  const VPNRouteDiagram::Link link = panel_.diagram().link();
  if (link.dashOff <= 0) return {};
  return {link.dashOn / linkWidth, link.dashOff / linkWidth};
}

QVariantList VPNKillSwitchDetailModel::allowances() const {
  QVariantList rows;
  for (const KillSwitchAllowance& row : VPNKillSwitchPanel::allowances()) {
    rows.push_back(QVariantMap{{QStringLiteral("label"), q(row.label)},
                               {QStringLiteral("tag"), q(row.tag)},
                               {QStringLiteral("tagTone"), QVariant::fromValue(row.tagTone)},
                               {QStringLiteral("explanation"), q(row.explanation)}});
  }
  return rows;
}

QStringList VPNKillSwitchDetailModel::servers() const {
  QStringList out;
  for (const std::string& server : panel_.servers) out.push_back(q(server));
  return out;
}

QVariantMap VPNKillSwitchDetailModel::node(const VPNRouteDiagram::Node& node) {
  // An empty detail is a space, so the three boxes keep one height.
  return {{QStringLiteral("title"), q(node.title)},
          {QStringLiteral("detail"), node.detail.empty() ? QStringLiteral(" ") : q(node.detail)},
          {QStringLiteral("monospaced"), node.monospaced},
          // The two ends have no symbol; the image is then hidden, never left without a name.
          {QStringLiteral("symbol"), q(node.symbol.value_or("lock"))},
          {QStringLiteral("symbolShown"), node.symbol.has_value()},
          {QStringLiteral("tone"), QVariant::fromValue(node.tone)},
          {QStringLiteral("border"), static_cast<int>(node.border)}};
}

void VPNKillSwitchDetailModel::turnOff() {
  if (turnOff_) turnOff_();
}

void VPNKillSwitchDetailModel::refresh() {
  VPNKillSwitchPanel next = centre_ ? VPNKillSwitchPanel::of(*centre_) : VPNKillSwitchPanel{};
  if (next == panel_) return;
  panel_ = std::move(next);
  Q_EMIT changed();
}

}  // namespace corvane
