// Whose program a prompt asks for: the optional keys of the prompt record, the order prompts are
// put before the viewer, and the line that names another user.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "corvane/shared/records/PromptAsker.hpp"

namespace corvane {
namespace {

constexpr std::uint32_t viewer = 1000;

PromptRequest of(std::optional<std::uint32_t> uid, std::optional<std::string> name = std::nullopt) {
  PromptRequest request;
  request.id = Uuid::random();
  request.event.id = Uuid::random();
  request.event.app.path = "/usr/bin/curl";
  request.event.remote = RemoteEndpoint{"192.0.2.1", 443, std::nullopt};
  request.deadline = Date{100};
  request.uid = uid;
  request.userName = std::move(name);
  return request;
}

TEST(PromptRequestUser, TravelsAsOptionalKeysAndIsAbsentWhereNotSaid) {
  const PromptRequest named = of(2001, "alex");
  const json::Value written = json::to(named);
  EXPECT_EQ(written.at("uid"), json::Value(2001));
  EXPECT_EQ(written.at("userName"), json::Value("alex"));
  const PromptRequest read = json::from<PromptRequest>(written).value();
  EXPECT_EQ(read.uid, 2001u);
  EXPECT_EQ(read.userName, "alex");

  // A filter that does not say: the record of before, with neither key.
  const json::Value plain = json::to(of(std::nullopt));
  EXPECT_FALSE(plain.contains("uid"));
  EXPECT_FALSE(plain.contains("userName"));
  const PromptRequest old = json::from<PromptRequest>(plain).value();
  EXPECT_EQ(old.uid, std::nullopt);
  EXPECT_EQ(old.userName, std::nullopt);

  json::Value negative = written;
  negative["uid"] = -1;
  EXPECT_FALSE(json::from<PromptRequest>(negative).has_value());
}

TEST(PromptAsker, TheViewersOwnComeFirstThenRootsThenOtherUsers) {
  struct Case {
    std::string name;
    std::vector<std::optional<std::uint32_t>> arrivals;
    std::vector<std::size_t> shown;  // arrival numbers, front first
  };
  const std::vector<Case> cases{
      {"arrival order among the viewer's own", {viewer, viewer, viewer}, {0, 1, 2}},
      {"the viewer's own before another user's backlog", {2001, 2001, 2001, viewer}, {0, 3, 1, 2}},
      {"root's after the viewer's own, before other users'", {viewer, 2001, 0, viewer}, {0, 3, 2, 1}},
      {"the front stays in front", {2001, 0, viewer}, {0, 2, 1}},
      {"a prompt of no known user counts as the viewer's own", {2001, 2002, std::nullopt}, {0, 2, 1}},
      {"other users keep arrival order among themselves", {viewer, 2002, 2001, 2002}, {0, 1, 2, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<PromptRequest> arrived, waiting;
    for (const std::optional<std::uint32_t>& uid : c.arrivals) {
      arrived.push_back(of(uid));
      waiting.insert(
          waiting.begin() + static_cast<std::ptrdiff_t>(promptInsertionIndex(waiting, arrived.back(), viewer)),
          arrived.back());
    }
    std::vector<std::size_t> shown;
    for (const PromptRequest& request : waiting) {
      for (std::size_t i = 0; i < arrived.size(); ++i) {
        if (arrived[i].id == request.id) shown.push_back(i);
      }
    }
    EXPECT_EQ(shown, c.shown);
  }
}

TEST(PromptAsker, NamesAnotherUserAndNobodyForTheViewersOwn) {
  EXPECT_EQ(promptAskerText(of(2001, "alex"), viewer), "Another user's program: alex (uid 2001)");
  EXPECT_EQ(promptAskerText(of(2001), viewer), "Another user's program: uid 2001");
  EXPECT_EQ(promptAskerText(of(2001, ""), viewer), "Another user's program: uid 2001");
  EXPECT_EQ(promptAskerText(of(0, "root"), viewer), "Another user's program: root (uid 0)");
  EXPECT_EQ(promptAskerText(of(viewer, "sam"), viewer), std::nullopt);
  EXPECT_EQ(promptAskerText(of(std::nullopt), viewer), std::nullopt);
  EXPECT_EQ(promptAskerRank(of(0), 0), 0);
}

}  // namespace
}  // namespace corvane
