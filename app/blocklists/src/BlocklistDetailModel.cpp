#include "corvane/app/blocklists/BlocklistDetailModel.hpp"

#include <QVariantMap>

#include "corvane/app/blocklists/BlocklistDetailTexts.hpp"
#include "corvane/app/kit/SymbolIcons.hpp"

namespace corvane {
namespace {

QString q(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

BlocklistDetailModel::BlocklistDetailModel(BlocklistCenter* center, QObject* parent)
    : QObject(parent), center_(center) {
  // Before any other receiver of `changed`, so bindings read the new rows.
  connect(this, &BlocklistDetailModel::changed, this, &BlocklistDetailModel::rebuildRows);
  rebuildRows();
  if (!center_) return;
  for (auto signal :
       {&BlocklistCenter::rowsChanged, &BlocklistCenter::customChanged, &BlocklistCenter::mergedCountChanged,
        &BlocklistCenter::autoUpdateChanged, &BlocklistCenter::lastErrorChanged,
        &BlocklistCenter::usesInstalledDataChanged, &BlocklistCenter::queryChanged,
        &BlocklistCenter::searchResultChanged, &BlocklistCenter::mergedIndexChanged}) {
    connect(center_, signal, this, &BlocklistDetailModel::changed);
  }
}

QString BlocklistDetailModel::symbolFor(const BlocklistSource& source) {
  const QString own = q(source.symbol);
  if (SymbolIcons::has(own)) return own;
  switch (source.kind) {
    case BlocklistSource::Kind::trackers: return QStringLiteral("hand.raised.slash");
    case BlocklistSource::Kind::malware: return QStringLiteral("exclamationmark.shield.fill");
    case BlocklistSource::Kind::p2p: return QStringLiteral("arrow.triangle.2.circlepath");
  }
  return QStringLiteral("shield.slash");
}

QString BlocklistDetailModel::removeSymbol() const {
  return SymbolIcons::has(QStringLiteral("minus.circle")) ? QStringLiteral("minus.circle")
                                                          : QStringLiteral("xmark.circle.fill");
}

QString BlocklistDetailModel::headerText() const {
  return q(blocklist_detail::headerText(center_ ? center_->mergedCount() : 0));
}

bool BlocklistDetailModel::updating() const { return center_ && blocklist_detail::anyUpdating(center_->rows()); }

void BlocklistDetailModel::rebuildRows() {
  std::vector<QVariantMap> lists;
  for (const auto& row : center_ ? center_->rows() : std::vector<BlocklistCenter::Row>{}) {
    lists.push_back(QVariantMap{{"key", q(row.source.id)},
                                {"id", q(row.source.id)},
                                {"name", q(row.source.name)},
                                {"symbol", symbolFor(row.source)},
                                {"enabled", row.enabled},
                                {"symbolTone", QVariant::fromValue(row.enabled ? Tone::Accent : Tone::Secondary)},
                                {"updating", row.updating},
                                {"detail", q(blocklist_detail::rowDetailLine(row))},
                                {"toggleLabel", q("Enable " + row.source.name)}});
  }
  lists_.setRows(std::move(lists));
  std::vector<QVariantMap> matches;
  if (hasResult()) {
    for (const auto& match : blocklist_detail::visibleMatches(*center_->searchResult())) {
      matches.push_back(QVariantMap{
          {"key", q(match.domain + " " + match.source)}, {"domain", q(match.domain)}, {"source", q(match.source)}});
    }
  }
  matches_.setRows(std::move(matches));
}

QString BlocklistDetailModel::query() const { return center_ ? q(center_->query()) : QString(); }

bool BlocklistDetailModel::hasResult() const { return center_ && center_->searchResult().has_value(); }

QString BlocklistDetailModel::verdictText() const {
  return hasResult() ? q(blocklist_detail::verdict(*center_->searchResult()).text) : QString();
}

bool BlocklistDetailModel::blocked() const {
  return hasResult() && blocklist_detail::verdict(*center_->searchResult()).blocked;
}

QStringList BlocklistDetailModel::custom() const {
  QStringList out;
  if (center_) {
    for (const auto& domain : center_->custom()) out.append(q(domain));
  }
  return out;
}

bool BlocklistDetailModel::canAdd() const { return blocklist_detail::canAdd(customDraft_.toStdString()); }

bool BlocklistDetailModel::autoUpdate() const { return center_ && center_->autoUpdate(); }

bool BlocklistDetailModel::usesInstalledData() const { return center_ && center_->usesInstalledData(); }

QString BlocklistDetailModel::errorText() const {
  return center_ && center_->lastError() ? q(*center_->lastError()) : QString();
}

QStringList BlocklistDetailModel::attributions() const {
  QStringList out;
  if (center_) {
    for (const auto& line : blocklist_detail::attributions(center_->rows())) out.append(q(line));
  }
  return out;
}

void BlocklistDetailModel::setEnabled(const QString& id, bool on) {
  if (center_) center_->setEnabled(id.toStdString(), on);
}

void BlocklistDetailModel::updateAll() {
  if (center_) center_->updateAll();
}

void BlocklistDetailModel::setQuery(const QString& text) {
  if (center_) center_->setQuery(text.toStdString());
}

void BlocklistDetailModel::setCustomDraft(const QString& text) {
  if (text == customDraft_) return;
  customDraft_ = text;
  Q_EMIT changed();
}

void BlocklistDetailModel::addCustom() {
  if (center_ && center_->addCustom(customDraft_.toStdString())) setCustomDraft(QString());
}

void BlocklistDetailModel::removeCustom(const QString& domain) {
  if (center_) center_->removeCustom(domain.toStdString());
}

void BlocklistDetailModel::setAutoUpdate(bool on) {
  if (center_) center_->setAutoUpdate(on);
}

}  // namespace corvane
