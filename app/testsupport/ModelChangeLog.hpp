#pragma once
// What a list model told its views, in order, as text: "remove 1-2", "move 3->0", "insert 0-1",
// "change 2-2", "reset". A test of a keyed list reads from it that an update of one row was told
// as that row's change alone, not as a reset or a change of every row.

#include <QAbstractItemModel>
#include <QObject>
#include <string>
#include <utility>
#include <vector>

namespace corvane::testing {

class ModelChangeLog {
 public:
  explicit ModelChangeLog(QAbstractItemModel& model) {
    QObject::connect(&model, &QAbstractItemModel::rowsRemoved, &context_,
                     [this](const QModelIndex&, int first, int last) { add("remove", first, last); });
    QObject::connect(&model, &QAbstractItemModel::rowsInserted, &context_,
                     [this](const QModelIndex&, int first, int last) { add("insert", first, last); });
    QObject::connect(&model, &QAbstractItemModel::rowsMoved, &context_,
                     [this](const QModelIndex&, int first, int, const QModelIndex&, int to) {
                       entries.push_back("move " + std::to_string(first) + "->" + std::to_string(to));
                     });
    QObject::connect(&model, &QAbstractItemModel::dataChanged, &context_,
                     [this](const QModelIndex& from, const QModelIndex& to) { add("change", from.row(), to.row()); });
    QObject::connect(&model, &QAbstractItemModel::modelReset, &context_, [this] { entries.push_back("reset"); });
  }

  // The entries so far, then forgotten.
  std::vector<std::string> take() { return std::exchange(entries, {}); }

  std::vector<std::string> entries;

 private:
  void add(const char* what, int first, int last) {
    entries.push_back(std::string(what) + " " + std::to_string(first) + "-" + std::to_string(last));
  }
  QObject context_;
};

}  // namespace corvane::testing
