// Prompts of other users' programs in corvanectl: the store lists the viewer's own before another
// user's backlog (never before the first), and the decision card names another user's program.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "MonitorFixtures.hpp"
#include "RowPicture.hpp"
#include "corvane/cli/DecisionOverlay.hpp"
#include "corvane/cli/MonitorStore.hpp"

namespace corvane {
namespace {

using monitortest::FlowShape;
using monitortest::prompt;

constexpr Date now{1000};
constexpr std::uint32_t viewer = 1000;

PromptRequest askedBy(std::optional<std::uint32_t> uid, std::optional<std::string> name = std::nullopt) {
  PromptRequest request = prompt(FlowShape{.path = "/usr/bin/curl", .hostname = "example.org"}, 1030);
  request.uid = uid;
  request.userName = std::move(name);
  return request;
}

TEST(DecisionAsker, TheStoreListsTheViewersOwnBeforeAnotherUsersBacklog) {
  MonitorStore store(now, viewer);
  const PromptRequest first = askedBy(2001), second = askedBy(2001), third = askedBy(2001), own = askedBy(viewer);
  const MonitorSnapshot snapshot = store.withLock([&](MonitorStore::Locked& locked) {
    for (const PromptRequest& request : {first, second, third, own}) locked.addPrompt(request);
    return locked.snapshot(now);
  });
  std::vector<Uuid> order;
  for (const PromptRequest& request : snapshot.prompts) order.push_back(request.id);
  EXPECT_EQ(order, (std::vector<Uuid>{first.id, own.id, second.id, third.id}));
  EXPECT_EQ(snapshot.viewer, viewer);
}

bool cardHas(const MonitorSnapshot& snapshot, const std::string& text) {
  Canvas canvas = rowtest::markedCanvas(24, 100);
  drawDecisionOverlay(MonitorUI{}, canvas, snapshot, now);
  const std::vector<std::string> rows = rowtest::rowTexts(canvas);
  return std::any_of(rows.begin(), rows.end(),
                     [&](const std::string& row) { return row.find(text) != std::string::npos; });
}

TEST(DecisionAsker, TheCardNamesAnotherUsersProgramAndNotTheViewersOwn) {
  MonitorSnapshot snapshot;
  snapshot.viewer = viewer;
  snapshot.prompts = {askedBy(2001, "alex")};
  EXPECT_TRUE(cardHas(snapshot, "user         Another user's program: alex (uid 2001)"));
  snapshot.prompts = {askedBy(2001, "al\x1b[2Jex")};
  EXPECT_FALSE(cardHas(snapshot, "\x1b[2J")) << "a user name reaches the terminal escaped";
  snapshot.prompts = {askedBy(viewer, "sam")};
  EXPECT_FALSE(cardHas(snapshot, "Another user's program"));
  snapshot.prompts = {askedBy(std::nullopt)};
  EXPECT_FALSE(cardHas(snapshot, "Another user's program"));
}

}  // namespace
}  // namespace corvane
