#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "corvane/platform/Date.hpp"
#include "corvane/platform/Uuid.hpp"

namespace corvane {
namespace {

TEST(Date, ReferenceIsTwoThousandOne) {
  EXPECT_EQ(iso8601Text(Date{0}), "2001-01-01T00:00:00Z");
  EXPECT_EQ(iso8601Text(Date::fromUnix(0)), "1970-01-01T00:00:00Z");
  EXPECT_EQ(iso8601Text(Date{-0.5}), "2000-12-31T23:59:59Z");
  EXPECT_EQ(iso8601Text(Date{86400.75}), "2001-01-02T00:00:00Z");
}

TEST(Date, Iso8601Table) {
  struct Case {
    const char* text;
    std::optional<double> seconds;
  } cases[] = {
      {"2001-01-01T00:00:00Z", 0.0},
      {"2024-02-29T12:30:05Z", 730902605.0},
      {"2001-01-01T01:00:00+01:00", 0.0},
      {"2001-01-01T01:00:00+0100", 0.0},
      {"2000-12-31T23:00:00-01:00", 0.0},
      {"2023-02-29T00:00:00Z", std::nullopt},
      {"2001-01-01T00:00:00.5Z", std::nullopt},
      {"2001-01-01T00:00:00", std::nullopt},
      {"2001-01-01 00:00:00Z", std::nullopt},
      {"2001-13-01T00:00:00Z", std::nullopt},
      {"2001-01-01T24:00:00Z", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    std::optional<Date> d = parseIso8601(c.text);
    if (c.seconds) {
      ASSERT_TRUE(d) << c.text;
      EXPECT_EQ(d->sinceReference, *c.seconds) << c.text;
    } else {
      EXPECT_FALSE(d) << c.text;
    }
  }
}

TEST(Date, RoundTripsWholeSeconds) {
  for (double s : {-978307200.0, -1.0, 0.0, 1.0, 700000000.0, 2000000000.0}) {
    auto back = parseIso8601(iso8601Text(Date{s}));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->sinceReference, s);
  }
}

TEST(Uuid, ParsesEitherCaseWritesUpper) {
  auto id = Uuid::parse("3f2504e0-4f89-11d3-9a0c-0305e82c3301");
  ASSERT_TRUE(id);
  EXPECT_EQ(id->text(), "3F2504E0-4F89-11D3-9A0C-0305E82C3301");
  EXPECT_EQ(Uuid::parse("3F2504E0-4F89-11D3-9A0C-0305E82C3301"), id);
}

TEST(Uuid, RefusesOtherForms) {
  for (const char* text : {"", "3f2504e04f8911d39a0c0305e82c3301", "{3f2504e0-4f89-11d3-9a0c-0305e82c3301}",
                           "3f2504e0-4f89-11d3-9a0c-0305e82c330g", "3f2504e0-4f89-11d3-9a0c0-305e82c3301",
                           " 3f2504e0-4f89-11d3-9a0c-0305e82c3301", "g3f2504e-4f89-11d3-9a0c-0305e82c3301",
                           "3f2504e0-4f89-11d3-9a0c-0305e82c33-1", "3f2504e0-4f89-11d3-9a0c-0305e82c33\xc3\xa9"}) {
    EXPECT_FALSE(Uuid::parse(text)) << text;
  }
}

TEST(Uuid, RandomIsVersionFourAndDistinct) {
  Uuid a = Uuid::random(), b = Uuid::random();
  EXPECT_NE(a, b);
  EXPECT_EQ(a.text()[14], '4');
  EXPECT_EQ(Uuid::parse(a.text()), a);
}

// Ids are drawn a page of random bytes at a time: across many pages and threads none repeats, and
// a forked child never hands out the ids its parent goes on to hand out.
TEST(Uuid, RandomIdsNeverRepeatAcrossPagesThreadsOrAFork) {
  std::set<Uuid> seen;
  std::mutex lock;
  auto draw = [&](int count) {
    std::vector<Uuid> made;
    for (int i = 0; i < count; ++i) made.push_back(Uuid::random());
    std::lock_guard guard(lock);
    for (const Uuid& id : made) EXPECT_TRUE(seen.insert(id).second) << id.text();
  };
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) threads.emplace_back(draw, 1000);
  for (std::thread& thread : threads) thread.join();
  draw(10);  // this thread's page is part drawn when the child is forked

  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    for (int i = 0; i < 64; ++i) {
      const Uuid id = Uuid::random();
      (void)!::write(ends[1], id.bytes.data(), id.bytes.size());
    }
    ::_exit(0);
  }
  ::close(ends[1]);
  std::vector<Uuid> childs;
  Uuid id;
  while (::read(ends[0], id.bytes.data(), id.bytes.size()) == static_cast<ssize_t>(id.bytes.size()))
    childs.push_back(id);
  ::close(ends[0]);
  ::waitpid(child, nullptr, 0);
  ASSERT_EQ(childs.size(), 64u);
  std::vector<Uuid> parents;
  for (int i = 0; i < 64; ++i) parents.push_back(Uuid::random());
  for (const Uuid& mine : parents) {
    EXPECT_TRUE(seen.insert(mine).second) << mine.text();
  }
  for (const Uuid& theirs : childs) {
    EXPECT_EQ(std::count(parents.begin(), parents.end(), theirs), 0) << "the child handed out its parent's id";
    EXPECT_EQ(theirs.text()[14], '4');
  }
}

}  // namespace
}  // namespace corvane
