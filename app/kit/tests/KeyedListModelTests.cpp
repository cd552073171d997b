// The keyed list model: a new list is told to views as the removals, moves, insertions and
// changes that lead to it, never as a reset; maps and typed rows alike.

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <random>
#include <string>

#include "corvane/app/kit/KeyedListModel.hpp"

namespace corvane {
namespace {

// "a1" is the row of key "a" showing 1.
std::vector<QVariantMap> mapRows(const std::vector<std::string>& rows) {
  std::vector<QVariantMap> out;
  for (const std::string& row : rows) {
    out.push_back({{QStringLiteral("key"), QString::fromStdString(row.substr(0, 1))},
                   {QStringLiteral("value"), QString::fromStdString(row.substr(1))}});
  }
  return out;
}

std::vector<std::string> shown(const QAbstractItemModel& model, int keyRole, int valueRole) {
  std::vector<std::string> out;
  for (int i = 0; i < model.rowCount(); ++i) {
    out.push_back(model.index(i, 0).data(keyRole).toString().toStdString() +
                  model.index(i, 0).data(valueRole).toString().toStdString());
  }
  return out;
}

// Every signal of a model, in order, as text: "remove 1-2", "move 3->0", "insert 0-1",
// "change 2-2", "reset".
class SignalLog {
 public:
  explicit SignalLog(QAbstractItemModel& model) {
    QObject::connect(&model, &QAbstractItemModel::rowsRemoved, &context_,
                     [this](const QModelIndex&, int first, int last) { add("remove", first, last); });
    QObject::connect(&model, &QAbstractItemModel::rowsInserted, &context_,
                     [this](const QModelIndex&, int first, int last) { add("insert", first, last); });
    QObject::connect(&model, &QAbstractItemModel::rowsMoved, &context_,
                     [this](const QModelIndex&, int first, int last, const QModelIndex&, int to) {
                       EXPECT_EQ(first, last) << "one row moves at a time";
                       entries.push_back("move " + std::to_string(first) + "->" + std::to_string(to));
                     });
    QObject::connect(&model, &QAbstractItemModel::dataChanged, &context_,
                     [this](const QModelIndex& from, const QModelIndex& to) { add("change", from.row(), to.row()); });
    QObject::connect(&model, &QAbstractItemModel::modelReset, &context_, [this] { entries.push_back("reset"); });
  }
  std::vector<std::string> entries;

 private:
  void add(const char* what, int first, int last) {
    entries.push_back(std::string(what) + " " + std::to_string(first) + "-" + std::to_string(last));
  }
  QObject context_;
};

TEST(KeyedListModel, TellsANewListAsTheSignalsThatLeadToIt) {
  using Rows = std::vector<std::string>;
  struct Case {
    const char* what;
    Rows before;
    Rows after;
    Rows expectedRows;
    std::vector<std::string> expectedSignals;
  } const cases[] = {
      {"the same list: nothing", {"a1", "b2", "c3"}, {"a1", "b2", "c3"}, {"a1", "b2", "c3"}, {}},
      {"rows added at the end: one insertion", {"a1"}, {"a1", "b2", "c3"}, {"a1", "b2", "c3"}, {"insert 1-2"}},
      {"into an empty list", {}, {"a1", "b2"}, {"a1", "b2"}, {"insert 0-1"}},
      {"rows added above: one insertion", {"c3"}, {"a1", "b2", "c3"}, {"a1", "b2", "c3"}, {"insert 0-1"}},
      {"a run of rows leaves", {"a1", "b2", "c3", "d4"}, {"a1", "d4"}, {"a1", "d4"}, {"remove 1-2"}},
      {"two runs leave, the lower first",
       {"a1", "b2", "c3", "d4", "e5"},
       {"b2", "d4"},
       {"b2", "d4"},
       {"remove 4-4", "remove 2-2", "remove 0-0"}},
      {"all leave", {"a1", "b2"}, {}, {}, {"remove 0-1"}},
      {"neighbouring changes in one run",
       {"a1", "b2", "c3", "d4"},
       {"a1", "b7", "c8", "d9"},
       {"a1", "b7", "c8", "d9"},
       {"change 1-3"}},
      {"changes apart in runs of their own",
       {"a1", "b2", "c3"},
       {"a5", "b2", "c6"},
       {"a5", "b2", "c6"},
       {"change 0-0", "change 2-2"}},
      {"the last row to the top: one move", {"a1", "b2", "c3"}, {"c3", "a1", "b2"}, {"c3", "a1", "b2"}, {"move 2->0"}},
      {"a moved row that changed is also redrawn",
       {"a1", "b2", "c3"},
       {"c9", "a1", "b2"},
       {"c9", "a1", "b2"},
       {"move 2->0", "change 0-0"}},
      {"reversed", {"a1", "b2", "c3"}, {"c3", "b2", "a1"}, {"c3", "b2", "a1"}, {"move 2->0", "move 2->1"}},
      {"remove, move, insert and change together",
       {"a1", "b2", "c3"},
       {"c3", "a9", "d4"},
       {"c3", "a9", "d4"},
       {"remove 1-1", "move 1->0", "change 1-1", "insert 2-2"}},
      {"a repeated key keeps its first row", {"a1"}, {"a1", "b2", "b3", "a4"}, {"a1", "b2"}, {"insert 1-1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    KeyedMapRows model({"value"});
    model.setRows(mapRows(c.before));
    SignalLog log(model);
    QSignalSpy counts(&model, &KeyedListModel::countChanged);
    model.setRows(mapRows(c.after));
    EXPECT_EQ(log.entries, c.expectedSignals);
    EXPECT_EQ(shown(model, model.role("key"), model.role("value")), c.expectedRows);
    EXPECT_EQ(counts.count(), c.before.size() == c.expectedRows.size() ? 0 : 1);
    EXPECT_EQ(model.count(), static_cast<int>(c.expectedRows.size()));
  }
}

QVariantMap row(const char* key, int value) {
  return {{QStringLiteral("key"), QString::fromLatin1(key)}, {QStringLiteral("value"), value}};
}

TEST(KeyedListModel, AppliesANewListByIdentityWithoutAReset) {
  KeyedMapRows model({"value"});
  model.setRows({row("a", 1), row("b", 2), row("c", 3)});
  QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
  QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
  QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
  QSignalSpy moved(&model, &QAbstractItemModel::rowsMoved);
  QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);

  model.setRows({row("c", 3), row("a", 9), row("d", 4)});
  EXPECT_EQ(resets.count(), 0);
  EXPECT_EQ(removed.count(), 1);   // b
  EXPECT_EQ(inserted.count(), 1);  // d
  EXPECT_EQ(moved.count(), 1);     // c to the front
  EXPECT_EQ(changed.count(), 1);   // a's value
  ASSERT_EQ(model.count(), 3);
  EXPECT_EQ(model.get(0).value("key").toString(), "c");
  EXPECT_EQ(model.get(1).value("value").toInt(), 9);
  EXPECT_EQ(model.get(2).value("key").toString(), "d");

  changed.clear();
  model.setRows({row("c", 3), row("a", 9), row("d", 4), row("d", 5)});
  EXPECT_EQ(changed.count(), 0) << "nothing changed; a repeated key is dropped";
  EXPECT_EQ(model.count(), 3);
}

TEST(KeyedListModel, MapRowsAnswerTheirRolesByName) {
  KeyedMapRows model({"value", "other"});
  EXPECT_EQ(model.roleNames().value(model.role("key")), "key") << "the key is a role even when not named";
  EXPECT_EQ(model.role("missing"), -1);
  model.setRows(mapRows({"a1", "b2"}));
  EXPECT_EQ(model.indexOf("b"), 1);
  EXPECT_EQ(model.indexOf("z"), -1);
  EXPECT_EQ(model.get(1).value("value").toString(), "2");
  EXPECT_EQ(model.get(1).value("key").toString(), "b");
  EXPECT_TRUE(model.get(2).isEmpty());
  EXPECT_TRUE(model.get(-1).isEmpty());
  EXPECT_FALSE(model.index(0, 0).data(Qt::DisplayRole).isValid()) << "only named roles answer";
  ASSERT_EQ(model.rows().size(), 2u);
  EXPECT_EQ(model.rows()[0].value("value").toString(), "1");
}

// Typed rows: a number and its text.
struct Numbered {
  int key = 0;
  std::string text;
};

class NumberedRows : public KeyedRowList<Numbered, int> {
 public:
  NumberedRows() : KeyedRowList(QList<QByteArray>{"number", "text"}) {}
  QVariant data(const QModelIndex& index, int role) const override {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid)) return {};
    const Numbered& row = rows()[static_cast<std::size_t>(index.row())];
    if (role == Qt::UserRole + 1) return row.key;
    if (role == Qt::UserRole + 2) return QString::fromStdString(row.text);
    return {};
  }

 protected:
  int keyOf(const Numbered& row) const override { return row.key; }
  bool sameContent(const Numbered& a, const Numbered& b) const override { return a.text == b.text; }
};

TEST(KeyedListModel, ResetsOnlyWhenAnotherListBegins) {
  NumberedRows model;
  model.replaceRows({{1, "x"}, {2, "y"}});
  SignalLog log(model);
  model.replaceRows({{1, "x"}, {2, "y"}});
  EXPECT_TRUE(log.entries.empty()) << "equal data tells nothing";
  model.resetRows({{5, "p"}, {5, "q"}, {6, "r"}});
  EXPECT_EQ(log.entries, (std::vector<std::string>{"reset"}));
  ASSERT_EQ(model.count(), 2);
  EXPECT_EQ(model.rows()[0].text, "p") << "a repeated key keeps its first row after a reset too";
  EXPECT_EQ(model.indexOf("5"), -1) << "typed rows without a key role are found by none";
}

// A list kept from the signals alone, as a view keeps its delegates, ends as the model's rows.
TEST(KeyedListModel, AViewFollowingTheSignalsEndsWithTheNewRows) {
  NumberedRows model;
  std::vector<std::string> mirror;
  const auto text = [&](int row) { return model.index(row, 0).data(Qt::UserRole + 2).toString().toStdString(); };
  QObject context;
  QObject::connect(&model, &QAbstractItemModel::rowsInserted, &context, [&](const QModelIndex&, int first, int last) {
    for (int i = first; i <= last; ++i) mirror.insert(mirror.begin() + i, text(i));
  });
  QObject::connect(&model, &QAbstractItemModel::rowsRemoved, &context, [&](const QModelIndex&, int first, int last) {
    mirror.erase(mirror.begin() + first, mirror.begin() + last + 1);
  });
  QObject::connect(&model, &QAbstractItemModel::rowsMoved, &context,
                   [&](const QModelIndex&, int first, int last, const QModelIndex&, int to) {
                     std::vector<std::string> moved(mirror.begin() + first, mirror.begin() + last + 1);
                     mirror.erase(mirror.begin() + first, mirror.begin() + last + 1);
                     const int at = to > last ? to - (last - first + 1) : to;
                     mirror.insert(mirror.begin() + at, moved.begin(), moved.end());
                   });
  QObject::connect(&model, &QAbstractItemModel::dataChanged, &context,
                   [&](const QModelIndex& from, const QModelIndex& to) {
                     for (int i = from.row(); i <= to.row(); ++i) mirror[static_cast<std::size_t>(i)] = text(i);
                   });
  QObject::connect(&model, &QAbstractItemModel::modelReset, &context, [&] { ADD_FAILURE() << "a reset"; });

  std::mt19937 random(7);
  for (int round = 0; round < 400; ++round) {
    std::vector<Numbered> next;
    std::vector<std::string> expected;
    const int size = static_cast<int>(random() % 12);
    std::vector<int> keys(16);
    for (int k = 0; k < 16; ++k) keys[static_cast<std::size_t>(k)] = k;
    std::shuffle(keys.begin(), keys.end(), random);
    for (int i = 0; i < size; ++i) {
      Numbered row{keys[static_cast<std::size_t>(i)], std::to_string(random() % 3)};
      expected.push_back(row.text);
      next.push_back(std::move(row));
    }
    model.replaceRows(next);
    ASSERT_EQ(mirror, expected) << "round " << round;
    for (std::size_t i = 0; i < next.size(); ++i) ASSERT_EQ(model.rows()[i].key, next[i].key);
  }
}

}  // namespace
}  // namespace corvane
