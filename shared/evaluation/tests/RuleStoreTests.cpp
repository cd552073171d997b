// The stored rules: the file's form, opening what is there, atomic saving and concurrent readers.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <thread>

#include "TempFolder.hpp"
#include "corvane/platform/helpers/AtomicFile.hpp"
#include "corvane/shared/evaluation/RuleStore.hpp"

namespace corvane {
namespace {

Rule makeRule(int n, double createdAt = 700000000) {
  Rule r;
  char text[37];
  std::snprintf(text, sizeof text, "00000000-0000-4000-8000-%012d", n);
  r.id = *Uuid::parse(text);
  r.app = AppMatcher::path("/usr/bin/tool" + std::to_string(n));
  r.host = HostMatcher::suffix("example.com");
  r.action = Verdict::deny;
  r.createdAt = Date{createdAt};
  return r;
}

std::string slurp(const std::filesystem::path& p) {
  std::ifstream in(p);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(RuleStore, FileFormIsSortedPrettyWithIsoDates) {
  Rule r = makeRule(1);
  r.expiresAt = Date{700003600};
  EXPECT_EQ(*RuleStore::encodeFile({r}),
            "{\n"
            "  \"rules\" : [\n"
            "    {\n"
            "      \"action\" : \"deny\",\n"
            "      \"app\" : {\n"
            "        \"path\" : {\n"
            "          \"_0\" : \"/usr/bin/tool1\"\n"
            "        }\n"
            "      },\n"
            "      \"createdAt\" : \"2023-03-08T20:26:40Z\",\n"
            "      \"enabled\" : true,\n"
            "      \"expiresAt\" : \"2023-03-08T21:26:40Z\",\n"
            "      \"host\" : {\n"
            "        \"suffix\" : {\n"
            "          \"_0\" : \"example.com\"\n"
            "        }\n"
            "      },\n"
            "      \"id\" : \"00000000-0000-4000-8000-000000000001\"\n"
            "    }\n"
            "  ],\n"
            "  \"version\" : 1\n"
            "}");
}

TEST(RuleStore, NoFileOpensEmptyAndFirstAddCreatesFolderAndFile) {
  testing::TempFolder tmp;
  const auto file = tmp / "group/nested/rules.json";
  RuleStore store(file, Date::now());
  EXPECT_TRUE(store.rules().empty());
  EXPECT_EQ(store.generation(), 0);
  ASSERT_TRUE(store.add(makeRule(1)));
  EXPECT_EQ(store.generation(), 1);
  auto back = RuleStore::decodeFile(slurp(file));
  ASSERT_TRUE(back) << back.error().message;
  ASSERT_EQ(back->size(), 1u);
  EXPECT_EQ((*back)[0], makeRule(1));
  struct stat info {};
  ASSERT_EQ(::stat(file.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST(RuleStore, ReopeningReadsTheRulesWithWholeSeconds) {
  testing::TempFolder tmp;
  const auto file = tmp / "rules.json";
  {
    RuleStore store(file, Date::now());
    ASSERT_TRUE(store.replaceAll({makeRule(2, 700000000.75), makeRule(1, 700000000.25)}));
  }
  RuleStore reopened(file, Date::now());
  std::vector<Rule> rules = reopened.rules();
  ASSERT_EQ(rules.size(), 2u);
  EXPECT_EQ(rules[0].createdAt, Date{700000000});
  EXPECT_EQ(rules[1].createdAt, Date{700000000});
  // Tied on the second now, so the smaller id decides.
  RuleEngine engine(rules, Verdict::allow, true);
  AppIdentity both{std::nullopt, std::nullopt, "/usr/bin/tool1", std::nullopt};
  EXPECT_EQ(engine.decide(both, {"1.1.1.1", 443, "a.example.com"}, TransportProtocol::tcp, Date{800000000}).rule->id,
            makeRule(1).id);
}

// Files that exist but cannot be read are kept aside, never overwritten by the next change.
TEST(RuleStore, UnreadableFilesAreMovedAsideAndLogged) {
  const std::string goodRule = R"({"id":"00000000-0000-4000-8000-000000000001","app":{"any":{}},"action":"deny",)"
                               R"("createdAt":"2024-01-01T00:00:00Z","enabled":true})";
  struct Case {
    const char* name;
    std::string content;
  } cases[] = {
      {"not JSON", "{ this is not json"},
      {"version 2", R"({"version":2,"rules":[)" + goodRule + "]}"},
      {"unknown matcher", R"({"version":1,"rules":[{"id":"00000000-0000-4000-8000-000000000001","app":{"team":{}},)"
                          R"("action":"deny","createdAt":"2024-01-01T00:00:00Z","enabled":true}]})"},
      {"fractional seconds", R"({"version":1,"rules":[{"id":"00000000-0000-4000-8000-000000000001","app":{"any":{}},)"
                             R"("action":"deny","createdAt":"2024-01-01T00:00:00.5Z","enabled":true}]})"},
      {"dates as numbers", R"({"version":1,"rules":[{"id":"00000000-0000-4000-8000-000000000001","app":{"any":{}},)"
                           R"("action":"deny","createdAt":0,"enabled":true}]})"},
  };
  for (const Case& c : cases) {
    testing::TempFolder tmp;
    const auto file = tmp / "rules.json";
    ASSERT_TRUE(writeFileAtomically(file, c.content));
    ScopedLogCapture log;
    RuleStore store(file, Date{757382400});
    EXPECT_TRUE(store.rules().empty()) << c.name;
    EXPECT_TRUE(log.sink().contains("rules file unreadable")) << c.name;
    EXPECT_FALSE(std::filesystem::exists(file)) << c.name;
    std::vector<std::filesystem::path> aside;
    for (const auto& entry : std::filesystem::directory_iterator(tmp.path())) aside.push_back(entry.path());
    ASSERT_EQ(aside.size(), 1u) << c.name;
    EXPECT_EQ(slurp(aside[0]), c.content) << c.name;

    ASSERT_TRUE(store.add(makeRule(9)));
    EXPECT_EQ(slurp(aside[0]), c.content) << c.name << ": the kept file must survive the next change";
    auto now = RuleStore::decodeFile(slurp(file));
    ASSERT_TRUE(now);
    EXPECT_EQ(now->size(), 1u);
  }
}

// Takes every name moveAside would give `file` at `at`, which stops the move even for root; gives
// the first one.
std::filesystem::path takeEveryAsideName(const std::filesystem::path& file, Date at) {
  testing::TempFolder probe;
  std::ofstream(probe / file.filename()) << "probe";
  auto named = moveAside(probe / file.filename(), at, Logger("quillot.corvane", "test"));
  EXPECT_TRUE(named.has_value());
  const std::string first = named ? named->filename().string() : std::string("none");
  for (int counter = 1; counter <= moveAsideNames; ++counter) {
    std::ofstream(file.parent_path() / (counter == 1 ? first : first + "-" + std::to_string(counter)));
  }
  return file.parent_path() / first;
}

TEST(RuleStore, AnUnreadableFileThatCannotBeMovedAsideIsNeverOverwritten) {
  testing::TempFolder tmp;
  const auto file = tmp / "rules.json";
  const Date found{757382400};
  const std::filesystem::path firstAside = takeEveryAsideName(file, found);
  ASSERT_TRUE(writeFileAtomically(file, "{ this is not json"));
  ScopedLogCapture log;
  RuleStore store(file, found);
  EXPECT_TRUE(log.sink().contains("could not be moved aside"));

  // Every change tries the move again first, and writes nothing while it fails.
  for (int attempt = 0; attempt < 2; ++attempt) {
    EXPECT_FALSE(store.add(makeRule(1)));
    EXPECT_FALSE(store.replaceAll({makeRule(2)}));
  }
  EXPECT_EQ(slurp(file), "{ this is not json");
  EXPECT_TRUE(store.rules().empty());
  EXPECT_EQ(store.generation(), 0);

  std::filesystem::remove(firstAside);
  ASSERT_TRUE(store.add(makeRule(3)));
  EXPECT_EQ(slurp(firstAside), "{ this is not json");
  auto now = RuleStore::decodeFile(slurp(file));
  ASSERT_TRUE(now);
  EXPECT_EQ(now->size(), 1u);
  EXPECT_EQ(store.generation(), 1);
}

TEST(RuleStore, FailedSaveChangesNothing) {
  if (::geteuid() == 0) GTEST_SKIP() << "runs as root, which writes into read-only folders";
  testing::TempFolder tmp;
  const auto folder = tmp / "locked";
  std::filesystem::create_directory(folder);
  RuleStore store(folder / "rules.json", Date::now());
  ASSERT_TRUE(store.add(makeRule(1)));
  std::filesystem::permissions(folder, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  auto result = store.add(makeRule(2));
  EXPECT_FALSE(result);
  EXPECT_EQ(store.rules().size(), 1u);
  EXPECT_EQ(store.generation(), 1);
  std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
  EXPECT_EQ(RuleStore::decodeFile(slurp(folder / "rules.json"))->size(), 1u);
}

TEST(RuleStore, FailedSaveWhenFolderIsAFile) {
  testing::TempFolder tmp;
  ASSERT_TRUE(writeFileAtomically(tmp / "blocker", "x"));
  RuleStore store(tmp / "blocker" / "rules.json", Date::now());
  auto result = store.replaceAll({makeRule(1)});
  ASSERT_FALSE(result);
  EXPECT_FALSE(result.error().message.empty());
  EXPECT_TRUE(store.rules().empty());
  EXPECT_EQ(store.generation(), 0);
}

TEST(RuleStore, DuplicatesAndEmptyReplacement) {
  testing::TempFolder tmp;
  RuleStore store(tmp / "rules.json", Date::now());
  ASSERT_TRUE(store.add(makeRule(1)));
  ASSERT_TRUE(store.add(makeRule(1)));
  EXPECT_EQ(store.rules().size(), 2u);
  ASSERT_TRUE(store.replaceAll({}));
  EXPECT_EQ(store.generation(), 3);
  EXPECT_NE(slurp(tmp / "rules.json").find("\"rules\" : [\n\n  ]"), std::string::npos);
  EXPECT_TRUE(RuleStore::decodeFile(slurp(tmp / "rules.json"))->empty());
}

// Writers serialise; readers of the store and of the file never see a half-made state, and a
// reader that takes the generation first never gets rules older than it.
TEST(RuleStore, ConcurrentReadersDuringChanges) {
  testing::TempFolder tmp;
  const auto file = tmp / "rules.json";
  RuleStore store(file, Date::now());
  std::atomic<bool> done{false};
  std::atomic<int> problems{0};
  std::vector<std::thread> readers;
  for (int t = 0; t < 3; ++t) {
    readers.emplace_back([&] {
      while (!done) {
        const std::int64_t generation = store.generation();
        const std::size_t count = store.rules().size();
        if (count < static_cast<std::size_t>(generation)) ++problems;
      }
    });
  }
  readers.emplace_back([&] {
    while (!done) {
      std::expected<std::string, FileError> text = readFile(file);
      if (text && !RuleStore::decodeFile(*text)) ++problems;
    }
  });
  std::vector<std::thread> writers;
  for (int w = 0; w < 2; ++w) {
    writers.emplace_back([&, w] {
      for (int i = 0; i < 100; ++i) ASSERT_TRUE(store.add(makeRule(w * 1000 + i)));
    });
  }
  for (auto& t : writers) t.join();
  done = true;
  for (auto& t : readers) t.join();
  EXPECT_EQ(problems.load(), 0);
  EXPECT_EQ(store.generation(), 200);
  EXPECT_EQ(store.rules().size(), 200u);
  EXPECT_EQ(RuleStore::decodeFile(slurp(file))->size(), 200u);
}

}  // namespace
}  // namespace corvane
