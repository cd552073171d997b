#include "corvane/app/inspector/composerkit/PairTableModel.hpp"

#include <algorithm>

namespace corvane {

PairTableModel::PairTableModel(PairBinding binding, QString namePlaceholder, QString valuePlaceholder,
                               ComposerVariables* variables, QObject* parent)
    : KeyedRowList(QList<QByteArray>{}, parent),
      binding_(std::move(binding)),
      namePlaceholder_(std::move(namePlaceholder)),
      valuePlaceholder_(std::move(valuePlaceholder)),
      variables_(variables) {
  refresh();
}

QHash<int, QByteArray> PairTableModel::roleNames() const {
  return {{KeyRole, "key"}, {NameRole, "name"}, {ValueRole, "value"}, {EnabledRole, "on"}, {OpacityRole, "rowOpacity"}};
}

QVariant PairTableModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount()) return {};
  const ComposerPair& pair = rows()[static_cast<std::size_t>(index.row())];
  switch (role) {
    case KeyRole: return keyOf(pair);
    case NameRole: return QString::fromStdString(pair.name);
    case ValueRole: return QString::fromStdString(pair.value);
    case EnabledRole: return pair.enabled;
    case OpacityRole: return pair.enabled ? 1.0 : 0.55;
    default: return {};
  }
}

void PairTableModel::refresh() { replaceRows(binding_.read()); }

void PairTableModel::add() {
  std::vector<ComposerPair> pairs = binding_.read();
  pairs.push_back(ComposerPair{});
  binding_.write(std::move(pairs));
  refresh();
}

void PairTableModel::remove(const QString& key) {
  std::vector<ComposerPair> pairs = binding_.read();
  const std::size_t removed = std::erase_if(pairs, [&](const ComposerPair& pair) { return keyOf(pair) == key; });
  if (removed == 0) return;
  binding_.write(std::move(pairs));
  refresh();
}

void PairTableModel::edit(const QString& key, const std::function<void(ComposerPair&)>& change) {
  std::vector<ComposerPair> pairs = binding_.read();
  const auto found =
      std::find_if(pairs.begin(), pairs.end(), [&](const ComposerPair& pair) { return keyOf(pair) == key; });
  if (found == pairs.end()) return;
  const ComposerPair before = *found;
  change(*found);
  if (*found == before) return;
  binding_.write(std::move(pairs));
  refresh();
}

void PairTableModel::setName(const QString& key, const QString& name) {
  edit(key, [&](ComposerPair& pair) { pair.name = name.toStdString(); });
}

void PairTableModel::setValue(const QString& key, const QString& value) {
  edit(key, [&](ComposerPair& pair) { pair.value = value.toStdString(); });
}

void PairTableModel::setEnabled(const QString& key, bool enabled) {
  edit(key, [&](ComposerPair& pair) { pair.enabled = enabled; });
}

}  // namespace corvane
