#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <optional>
#include <random>
#include <string>

#include "corvane/shared/records/ExpiringTable.hpp"

namespace corvane {
namespace {

using Table = ExpiringTable<std::string, int>;

const Date t0{1000};

TEST(ExpiringTable, EvictOldestCountsFromTheLastStore) {
  Table table;
  table.set(1, "a", t0 + 100);
  table.set(2, "b", t0 + 100);
  table.set(3, "c", t0 + 100);
  table.set(4, "a", t0 + 100);
  ASSERT_EQ(table.count(), 3u);
  table.evictOldest();
  EXPECT_FALSE(table.contains("b"));
  table.evictOldest();
  EXPECT_FALSE(table.contains("c"));
  ASSERT_TRUE(table.contains("a"));
  EXPECT_EQ(table.entry("a")->value, 4);
  table.evictOldest();
  EXPECT_TRUE(table.isEmpty());
  table.evictOldest();  // empty: nothing happens
  EXPECT_TRUE(table.isEmpty());
}

TEST(ExpiringTable, EvictSeveralSkipsRemovedEntries) {
  Table table;
  for (int i = 0; i < 6; ++i) table.set(i, "k" + std::to_string(i), t0 + 100);
  table.removeValue("k1");
  table.evictOldest(2);
  EXPECT_FALSE(table.contains("k0"));
  EXPECT_FALSE(table.contains("k2"));
  EXPECT_TRUE(table.contains("k3"));
  EXPECT_EQ(table.count(), 3u);
  table.evictOldest(0);
  EXPECT_EQ(table.count(), 3u);
  table.evictOldest(100);
  EXPECT_TRUE(table.isEmpty());
}

TEST(ExpiringTable, EqualExpiriesLeaveInStoreOrder) {
  Table table;
  table.set(1, "first", t0 + 50);
  table.set(2, "second", t0 + 50);
  table.set(3, "later", t0 + 60);
  table.evictSoonestExpiring();
  EXPECT_FALSE(table.contains("first"));
  EXPECT_TRUE(table.contains("second"));
  table.evictSoonestExpiring();
  EXPECT_FALSE(table.contains("second"));
  EXPECT_TRUE(table.contains("later"));

  table.set(4, "x", t0 + 10);
  table.set(5, "y", t0 + 10);
  table.purgeExpired(t0 + 10);
  EXPECT_FALSE(table.contains("x"));
  EXPECT_FALSE(table.contains("y"));
  EXPECT_TRUE(table.contains("later"));
}

TEST(ExpiringTable, EvictSoonestFollowsTheLatestStore) {
  Table table;
  table.set(1, "a", t0 + 10);
  table.set(2, "b", t0 + 20);
  table.set(3, "a", t0 + 30);  // a's first expiry mark is now stale
  table.evictSoonestExpiring();
  EXPECT_FALSE(table.contains("b"));
  EXPECT_TRUE(table.contains("a"));
}

TEST(ExpiringTable, ExpiryAtNowIsExpired) {
  Table table;
  table.set(1, "a", t0);
  EXPECT_EQ(table.value("a", t0 - 0.001), 1);
  EXPECT_EQ(table.value("a", t0), std::nullopt);
  EXPECT_FALSE(table.contains("a"));

  table.set(2, "b", t0);
  table.set(3, "c", t0 + 0.5);
  table.purgeExpired(t0);
  EXPECT_FALSE(table.contains("b"));
  EXPECT_TRUE(table.contains("c"));
}

TEST(ExpiringTable, PlainReadKeepsExpiredEntries) {
  Table table;
  table.set(7, "a", t0);
  std::optional<Table::Entry> entry = table.entry("a");
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->value, 7);
  EXPECT_EQ(entry->expires, t0);
  EXPECT_EQ(table.count(), 1u);
  EXPECT_EQ(table.entry("missing"), std::nullopt);
}

TEST(ExpiringTable, RemoveGivesTheValueOnce) {
  Table table;
  table.set(5, "a", t0 + 1);
  EXPECT_EQ(table.removeValue("a"), 5);
  EXPECT_EQ(table.removeValue("a"), std::nullopt);
  table.evictSoonestExpiring();  // only stale marks remain
  table.evictOldest();
  EXPECT_TRUE(table.isEmpty());
}

TEST(ExpiringTable, RestoringOneKeyKeepsBothListsSmall) {
  Table table;
  for (int i = 0; i < 1000; ++i) {
    table.set(i, "same", t0 + i);
    ASSERT_EQ(table.count(), 1u);
    ASSERT_LE(table.insertionQueueLength(), 34u) << i;
    ASSERT_LE(table.expiryHeapLength(), 34u) << i;
  }
  EXPECT_EQ(table.entry("same")->value, 999);
}

TEST(ExpiringTable, CopiesAreIndependent) {
  Table table;
  table.set(1, "a", t0 + 1);
  Table copy = table;
  copy.set(2, "b", t0 + 1);
  copy.evictOldest();
  EXPECT_TRUE(table.contains("a"));
  EXPECT_FALSE(table.contains("b"));
  EXPECT_FALSE(copy.contains("a"));
}

// Random operations against a plain model: the table's evictions must pick exactly the model's
// choice, and compaction must keep both lists within their bounds.
TEST(ExpiringTable, AgreesWithAModelUnderRandomOperations) {
  struct ModelEntry {
    int value;
    double expires;
    std::uint64_t sequence;
  };
  std::map<int, ModelEntry> model;
  ExpiringTable<int, int> table;
  std::mt19937 random(12345);
  std::uint64_t sequence = 0;
  double now = 0;

  const auto oldest = [&] {
    auto best = model.begin();
    for (auto it = model.begin(); it != model.end(); ++it) {
      if (it->second.sequence < best->second.sequence) best = it;
    }
    return best;
  };
  const auto soonest = [&] {
    auto best = model.begin();
    for (auto it = model.begin(); it != model.end(); ++it) {
      const ModelEntry& e = it->second;
      if (e.expires < best->second.expires ||
          (e.expires == best->second.expires && e.sequence < best->second.sequence)) {
        best = it;
      }
    }
    return best;
  };

  for (int step = 0; step < 20000; ++step) {
    const int key = static_cast<int>(random() % 64);
    switch (random() % 8) {
      case 0:
      case 1:
      case 2: {
        const double expires = now + static_cast<double>(random() % 20);  // repeats expiries often
        table.set(step, key, Date{expires});
        model[key] = ModelEntry{step, expires, sequence++};
        break;
      }
      case 3: {
        std::optional<int> got = table.value(key, Date{now});
        auto it = model.find(key);
        if (it != model.end() && it->second.expires > now) {
          ASSERT_EQ(got, it->second.value);
        } else {
          ASSERT_EQ(got, std::nullopt);
          if (it != model.end()) model.erase(it);
        }
        break;
      }
      case 4: {
        auto it = model.find(key);
        ASSERT_EQ(table.removeValue(key), it == model.end() ? std::nullopt : std::optional<int>(it->second.value));
        if (it != model.end()) model.erase(it);
        break;
      }
      case 5:
        if (!model.empty()) model.erase(oldest());
        table.evictOldest();
        break;
      case 6:
        if (!model.empty()) model.erase(soonest());
        table.evictSoonestExpiring();
        break;
      case 7:
        now += 1;
        std::erase_if(model, [&](const auto& item) { return item.second.expires <= now; });
        table.purgeExpired(Date{now});
        break;
    }
    ASSERT_EQ(table.count(), model.size()) << "step " << step;
    const std::size_t limit = 2 * model.size() + 32;
    ASSERT_LE(table.expiryHeapLength(), limit) << "step " << step;
    ASSERT_LE(table.insertionQueueLength(), 2 * limit) << "step " << step;
  }
  for (const auto& [key, entry] : model) {
    std::optional<ExpiringTable<int, int>::Entry> stored = table.entry(key);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->value, entry.value);
    EXPECT_EQ(stored->expires, Date{entry.expires});
  }
}

}  // namespace
}  // namespace corvane
