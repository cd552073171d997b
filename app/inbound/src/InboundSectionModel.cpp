#include "corvane/app/inbound/InboundSectionModel.hpp"

#include <utility>

namespace corvane {
namespace {

QString q(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

InboundSectionModel::InboundSectionModel(ModuleManager* modules, ClockPtr clock, QObject* parent)
    : QObject(parent), modules_(modules), clock_(std::move(clock)), now_(clock_->now()) {
  for (auto signal : {&ModuleManager::listenersChanged, &ModuleManager::scanningListenersChanged,
                      &ModuleManager::inboundBlocksChanged, &ModuleManager::activationsChanged}) {
    connect(modules_, signal, this, &InboundSectionModel::rebuild);
  }
  ticker_.setInterval(tickMilliseconds);
  connect(&ticker_, &QTimer::timeout, this, &InboundSectionModel::tick);
  rebuild();
}

QString InboundSectionModel::explanation() const {
  return QStringLiteral(
      "These sockets accept connections coming in to this computer. Block one to drop inbound traffic to that port "
      "for a while or for good; outbound traffic is never touched.");
}

QString InboundSectionModel::bannerText() const {
  return QStringLiteral("The Inbound Firewall module is off. Blocks are saved but not enforced until you turn it on.");
}

QString InboundSectionModel::placeholderTitle() const {
  return scanning_ ? QStringLiteral("Scanning for listeners...") : QStringLiteral("Nothing is listening");
}

QString InboundSectionModel::placeholderDescription() const {
  return scanning_ ? QString() : QStringLiteral("No app on this computer is accepting inbound connections right now.");
}

QStringList InboundSectionModel::durations() const {
  QStringList labels;
  for (const InboundBlockChoice& choice : inboundBlockChoices()) {
    labels.push_back(QString::fromUtf8(choice.label.data(), qsizetype(choice.label.size())));
  }
  return labels;
}

void InboundSectionModel::appear() { rescan(); }

void InboundSectionModel::rescan() {
  if (modules_) modules_->refreshListeners();
}

void InboundSectionModel::turnOn() {
  if (modules_) modules_->setEnabled(ModuleID::inboundFirewall, true);
}

void InboundSectionModel::selectFilter(const QString& filter) {
  const std::optional<InboundFilter> chosen = parseInboundFilter(filter.toStdString());
  if (!chosen || *chosen == filter_) return;
  filter_ = *chosen;
  rebuild();
}

void InboundSectionModel::block(const QString& rowId, int index) {
  const auto row = rowsById_.find(rowId.toStdString());
  const auto& choices = inboundBlockChoices();
  if (!modules_ || row == rowsById_.end() || index < 0 || index >= int(choices.size())) return;
  const Listener listener = row->second;
  modules_->updateInboundBlock(true, listener.port, listener.proto,
                               blockEnd(choices[std::size_t(index)].duration, clock_->now()));
}

void InboundSectionModel::unblock(const QString& rowId) {
  const auto row = rowsById_.find(rowId.toStdString());
  if (!modules_ || row == rowsById_.end()) return;
  const Listener listener = row->second;
  modules_->updateInboundBlock(false, listener.port, listener.proto, std::nullopt);
}

void InboundSectionModel::tick() {
  now_ = clock_->now();
  rebuild();
}

void InboundSectionModel::rebuild() {
  if (!modules_) return;
  const std::vector<Listener>& listeners = modules_->listeners();
  const bool enforcing = modules_->isOn(ModuleID::inboundFirewall);
  const auto blocked = [this](const Listener& l) { return modules_->inboundBlock(l).has_value(); };

  std::size_t blockedCount = 0;
  for (const Listener& l : listeners) blockedCount += blocked(l) ? 1 : 0;
  const std::size_t reachable = exposedCount(listeners);
  std::vector<QVariantMap> counters;
  const auto counter = [&](const char* id, std::size_t value, const char* title, const char* detail, bool red) {
    counters.push_back(QVariantMap{{"key", id},
                                   {"id", id},
                                   {"value", QString::number(value)},
                                   {"title", title},
                                   {"detail", detail},
                                   {"red", red},
                                   {"tint", QVariant::fromValue(red ? Tone::Red : Tone::Primary)},
                                   {"selected", filter() == QLatin1String(id)}});
  };
  counter("listening", listeners.size(), "Listening", "every open socket", false);
  counter("reachable", reachable, "Reachable from the network", "not bound to loopback", false);
  counter("blocked", blockedCount, "Blocked", "inbound dropped by Corvane", blockedCount >= 1);

  std::vector<QVariantMap> groups;
  std::map<QString, KeyedMapRows*> groupRows;
  std::map<std::string, Listener> rowsById;
  for (const InboundGroup& group : groupListeners(filterListeners(listeners, filter_, blocked))) {
    std::vector<QVariantMap> rows;
    for (const Listener& l : group.listeners) {
      const std::optional<InboundBlockList::Entry> block = modules_->inboundBlock(l);
      rows.push_back(QVariantMap{
          {"key", q(l.id())},
          {"id", q(l.id())},
          {"endpoint", q(endpointText(l))},
          {"reachable", !l.isLoopback()},
          {"tone", QVariant::fromValue(listenerTone(!l.isLoopback()))},
          {"protocol", q(protocolTag(l.proto))},
          {"scope", q(l.scopeLabel())},
          {"status", q(listenerStatusText(block, enforcing, !l.isLoopback(), now_))},
          {"blocked", block.has_value()},
          {"statusTone", QVariant::fromValue(block.has_value() ? Tone::Red : Tone::Tertiary)},
          {"menuHeading", QStringLiteral("Block inbound to port %1 for").arg(l.port)},
      });
      rowsById[l.id()] = l;
    }
    const QString id = q(group.id());
    KeyedMapRows*& shown = groupRows_[id];
    if (!shown) {
      shown = new KeyedMapRows({"key", "id", "endpoint", "reachable", "tone", "protocol", "scope", "status", "blocked",
                                "statusTone", "menuHeading"},
                               this);
    }
    shown->setRows(std::move(rows));
    groupRows[id] = shown;
    groups.push_back(QVariantMap{{"key", id},
                                 {"id", id},
                                 {"name", q(group.name)},
                                 {"pidText", QStringLiteral("pid %1").arg(group.pid)},
                                 {"portCount", q(portCountText(group.listeners.size()))},
                                 {"rows", QVariant::fromValue(static_cast<QObject*>(shown))}});
  }
  rowsById_ = std::move(rowsById);
  // The lists tell their own changes.
  counters_.setRows(std::move(counters));
  groups_.setRows(std::move(groups));
  // A group that left goes once its delegate has let go of its rows.
  for (const auto& [id, rows] : groupRows_) {
    if (!groupRows.contains(id)) rows->deleteLater();
  }
  groupRows_ = std::move(groupRows);

  const QString count = q(listenerCountText(listeners.size()));
  const bool scanning = modules_->scanningListeners();
  const bool hasListeners = !listeners.empty();
  if (hasListeners && !ticker_.isActive()) ticker_.start();
  if (!hasListeners) ticker_.stop();
  if (count == listenerCount_ && scanning == scanning_ && enforcing == moduleOn_ && hasListeners == hasListeners_)
    return;
  listenerCount_ = count;
  scanning_ = scanning;
  moduleOn_ = enforcing;
  hasListeners_ = hasListeners;
  Q_EMIT changed();
}

}  // namespace corvane
