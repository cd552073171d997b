#pragma once
// The rows of the Composer's two logs, keyed by the event's or message's id, so a growing log only
// ever inserts: the server-sent events of a response (time, optional name, data) and the messages
// of the WebSocket log (direction symbol and tones, time, text re-indented when it is JSON).

#include <QString>
#include <string>
#include <unordered_map>
#include <vector>

#include "corvane/app/inspector/composer/ComposerResponse.hpp"
#include "corvane/app/inspector/composer/ComposerWebSocket.hpp"
#include "corvane/app/kit/KeyedListModel.hpp"
#include "corvane/app/kit/Tone.hpp"

namespace corvane {

struct ComposerEventRow {
  std::string key;
  std::string time;
  std::string name;
  std::string data;
  bool operator==(const ComposerEventRow&) const = default;
};

// Roles: key, time, name, hasName, payload (the data).
class ComposerEventRows final : public KeyedRowList<ComposerEventRow, std::string> {
 public:
  explicit ComposerEventRows(QObject* parent = nullptr);
  QVariant data(const QModelIndex& index, int role) const override;
  void show(const std::vector<StreamEvent>& events);

 protected:
  std::string keyOf(const ComposerEventRow& row) const override { return row.key; }
  bool sameContent(const ComposerEventRow& a, const ComposerEventRow& b) const override { return a == b; }
};

struct ComposerMessageRow {
  std::string key;
  std::string symbol;
  Tone symbolTone = Tone::Secondary;
  std::string time;
  std::string text;
  Tone textTone = Tone::Primary;
  bool operator==(const ComposerMessageRow&) const = default;
};

// Roles: key, symbol, symbolTone, time, text, textTone.
class ComposerMessageRows final : public KeyedRowList<ComposerMessageRow, std::string> {
 public:
  explicit ComposerMessageRows(QObject* parent = nullptr);
  QVariant data(const QModelIndex& index, int role) const override;
  // A message's text is laid out once, when it is first shown.
  void show(const std::vector<ComposerWebSocket::Message>& messages);

 protected:
  std::string keyOf(const ComposerMessageRow& row) const override { return row.key; }
  bool sameContent(const ComposerMessageRow& a, const ComposerMessageRow& b) const override { return a == b; }

 private:
  std::unordered_map<std::string, std::string> shownText_;
};

}  // namespace corvane
