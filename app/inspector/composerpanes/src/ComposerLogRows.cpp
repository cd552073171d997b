#include "corvane/app/inspector/composerpanes/ComposerLogRows.hpp"

#include <unordered_set>

#include "corvane/app/inspector/composerpanes/ComposerPaneTexts.hpp"
#include "corvane/app/inspector/data/InspectorFormat.hpp"

namespace corvane {
namespace {

QString qt(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

ComposerEventRows::ComposerEventRows(QObject* parent)
    : KeyedRowList({"key", "time", "name", "hasName", "payload"}, parent) {}

QVariant ComposerEventRows::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() < 0 || index.row() >= rowCount()) return {};
  const ComposerEventRow& row = rows()[static_cast<std::size_t>(index.row())];
  switch (role - Qt::UserRole - 1) {
    case 0: return qt(row.key);
    case 1: return qt(row.time);
    case 2: return qt(row.name);
    case 3: return !row.name.empty();
    case 4: return qt(row.data);
    default: return {};
  }
}

void ComposerEventRows::show(const std::vector<StreamEvent>& events) {
  std::vector<ComposerEventRow> next;
  next.reserve(events.size());
  for (const StreamEvent& event : events) {
    next.push_back({event.id.text(), InspectorFormat::clockTime(event.received), event.event.value_or(""), event.data});
  }
  replaceRows(std::move(next));
}

ComposerMessageRows::ComposerMessageRows(QObject* parent)
    : KeyedRowList({"key", "symbol", "symbolTone", "time", "text", "textTone"}, parent) {}

QVariant ComposerMessageRows::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() < 0 || index.row() >= rowCount()) return {};
  const ComposerMessageRow& row = rows()[static_cast<std::size_t>(index.row())];
  switch (role - Qt::UserRole - 1) {
    case 0: return qt(row.key);
    case 1: return qt(row.symbol);
    case 2: return QVariant::fromValue(row.symbolTone);
    case 3: return qt(row.time);
    case 4: return qt(row.text);
    case 5: return QVariant::fromValue(row.textTone);
    default: return {};
  }
}

void ComposerMessageRows::show(const std::vector<ComposerWebSocket::Message>& messages) {
  using Direction = ComposerWebSocket::Message::Direction;
  std::vector<ComposerMessageRow> next;
  next.reserve(messages.size());
  std::unordered_map<std::string, std::string> texts;
  texts.reserve(messages.size());
  for (const auto& message : messages) {
    ComposerMessageRow row;
    row.key = message.id.text();
    switch (message.direction) {
      case Direction::sent:
        row.symbol = "arrow.up";
        row.symbolTone = Tone::Accent;
        break;
      case Direction::received:
        row.symbol = "arrow.down";
        row.symbolTone = Tone::Success;
        break;
      case Direction::info:
        row.symbol = "info.circle";
        row.symbolTone = Tone::Secondary;
        row.textTone = Tone::Secondary;
        break;
    }
    row.time = InspectorFormat::clockTime(message.date);
    const auto known = shownText_.find(row.key);
    row.text = known != shownText_.end() ? known->second : ComposerPaneTexts::messageDisplayText(message.text);
    texts.emplace(row.key, row.text);
    next.push_back(std::move(row));
  }
  shownText_ = std::move(texts);
  replaceRows(std::move(next));
}

}  // namespace corvane
