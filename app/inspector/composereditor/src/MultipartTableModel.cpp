#include "corvane/app/inspector/composereditor/MultipartTableModel.hpp"

#include <algorithm>
#include <filesystem>

namespace corvane {

MultipartTableModel::MultipartTableModel(ComposerStore* store, FilePickerPtr picker, QObject* parent)
    : KeyedRowList(QList<QByteArray>{}, parent), store_(store), picker_(std::move(picker)) {
  if (store) connect(store, &ComposerStore::draftChanged, this, &MultipartTableModel::refresh);
  refresh();
}

QHash<int, QByteArray> MultipartTableModel::roleNames() const {
  return {{KeyRole, "key"},       {NameRole, "name"},         {ValueRole, "value"},      {OnRole, "on"},
          {IsFileRole, "isFile"}, {FileNameRole, "fileName"}, {FilePathRole, "filePath"}};
}

QVariant MultipartTableModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount()) return {};
  const ComposerPart& part = rows()[static_cast<std::size_t>(index.row())];
  switch (role) {
    case KeyRole: return keyOf(part);
    case NameRole: return QString::fromStdString(part.name);
    case ValueRole: return QString::fromStdString(part.value);
    case OnRole: return part.enabled;
    case IsFileRole: return part.filePath.has_value();
    case FileNameRole:
      return part.filePath ? QString::fromStdString(std::filesystem::path(*part.filePath).filename().string())
                           : QString();
    case FilePathRole: return part.filePath ? QString::fromStdString(*part.filePath) : QString();
    default: return {};
  }
}

void MultipartTableModel::refresh() { replaceRows(store_ ? store_->draft().body.parts : std::vector<ComposerPart>{}); }

void MultipartTableModel::edit(const std::function<void(std::vector<ComposerPart>&)>& change) {
  if (!store_) return;
  store_->editDraft([&](ComposerRequest& r) { change(r.body.parts); });
}

void MultipartTableModel::editPart(const QString& key, const std::function<void(ComposerPart&)>& change) {
  edit([&](std::vector<ComposerPart>& parts) {
    const auto found = std::find_if(parts.begin(), parts.end(), [&](const ComposerPart& p) { return keyOf(p) == key; });
    if (found != parts.end()) change(*found);
  });
}

void MultipartTableModel::addField() {
  edit([](std::vector<ComposerPart>& parts) { parts.push_back(ComposerPart{}); });
}

void MultipartTableModel::addFile() {
  if (!picker_) return;
  const auto path = picker_->pickAnyFile();
  if (!path) return;
  edit([&](std::vector<ComposerPart>& parts) { parts.push_back(ComposerPart{.name = "file", .filePath = *path}); });
}

void MultipartTableModel::chooseFile(const QString& key) {
  if (!picker_) return;
  const auto path = picker_->pickAnyFile();
  if (!path) return;
  editPart(key, [&](ComposerPart& part) { part.filePath = *path; });
}

void MultipartTableModel::useText(const QString& key) {
  editPart(key, [](ComposerPart& part) { part.filePath.reset(); });
}

void MultipartTableModel::remove(const QString& key) {
  edit([&](std::vector<ComposerPart>& parts) {
    std::erase_if(parts, [&](const ComposerPart& p) { return keyOf(p) == key; });
  });
}

void MultipartTableModel::setName(const QString& key, const QString& name) {
  editPart(key, [&](ComposerPart& part) { part.name = name.toStdString(); });
}

void MultipartTableModel::setValue(const QString& key, const QString& value) {
  editPart(key, [&](ComposerPart& part) { part.value = value.toStdString(); });
}

void MultipartTableModel::setEnabled(const QString& key, bool on) {
  editPart(key, [&](ComposerPart& part) { part.enabled = on; });
}

}  // namespace corvane
