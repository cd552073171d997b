// `rules add`: the rule each kind builds, the options' checks and their order, and the unsafe asks
// refused: a header with a line break, a body file over the limit (by its size, before reading).

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "TempFolder.hpp"
#include "corvane/cli/InspectorRulesCLI.hpp"

namespace corvane {
namespace {

std::expected<InspectorRule, std::string> parsed(std::vector<std::string> words) { return parseRuleAdd(words); }

TEST(InspectorRulesCLI, EachKindBuildsItsAction) {
  auto block = parsed({"block", "ads.test"});
  ASSERT_TRUE(block.has_value()) << block.error();
  EXPECT_EQ(block->action, InspectorRuleAction::block(403));
  EXPECT_EQ(block->title, "Block ads.test");
  EXPECT_TRUE(block->enabled);
  EXPECT_EQ(block->version, 1);
  EXPECT_EQ(block->match, (InspectorRuleMatch{std::nullopt, std::nullopt, "ads.test", ""}));

  auto local = parsed({"map-local", "api.test", "v1/items", "--header", "  X-A \t:  b: c ", "--header",
                       "X-B:", "--body", "first", "--status", "201", "--method", "get", "--app", "/usr/bin/curl"});
  ASSERT_TRUE(local.has_value()) << local.error();
  EXPECT_EQ(local->action, InspectorRuleAction::mapLocal(LocalAnswer{
                               201, {{"X-A", "b: c"}, {"X-B", ""}}, {'f', 'i', 'r', 's', 't'}, std::nullopt}));
  EXPECT_EQ(local->title, "Map local api.testv1/items");
  EXPECT_EQ(local->match,
            (InspectorRuleMatch{AppMatcher{AppMatcher::Path{"/usr/bin/curl"}}, "GET", "api.test", "v1/items"}));

  auto defaults = parsed({"map-local", "api.test", "/x"});
  ASSERT_TRUE(defaults.has_value());
  EXPECT_EQ(defaults->action, InspectorRuleAction::mapLocal(LocalAnswer{200, {}, {}, std::nullopt}));

  auto pause = parsed({"breakpoint", "api.test", "--response", "--title", "Hold", "--app", "com.example.app"});
  ASSERT_TRUE(pause.has_value());
  EXPECT_EQ(pause->action, InspectorRuleAction::breakpoint({true, true}));
  EXPECT_EQ(pause->title, "Hold");
  EXPECT_EQ(pause->match.app, AppMatcher::signedBy("com.example.app"));
  EXPECT_EQ(parsed({"breakpoint", "api.test"})->action, InspectorRuleAction::breakpoint({true, false}));

  auto slow = parsed({"slow", "api.test", "--kbps", "64", "--latency", "250", "--status", "100"});
  ASSERT_TRUE(slow.has_value());
  EXPECT_EQ(slow->action, InspectorRuleAction::slow(SlowProfile{250, 64}));
  EXPECT_NE(parsed({"block", "a.test"})->id, parsed({"block", "a.test"})->id);
}

TEST(InspectorRulesCLI, BadWordsAreRefusedWithTheirSentence) {
  struct Case {
    std::vector<std::string> words;
    std::string message;
  };
  const std::vector<Case> cases{
      {{}, "rules add needs a kind and a host"},
      {{"block"}, "rules add block needs a host"},
      {{"block", "--status", "404"}, "rules add block needs a host"},
      {{"block", "a.test", "--status", "99"}, "--status takes 100 to 599"},
      {{"block", "a.test", "--status", "600"}, "--status takes 100 to 599"},
      {{"block", "a.test", "--status", "4o4"}, "--status takes 100 to 599"},
      {{"block", "a.test", "--status"}, "--status needs a value"},
      {{"map-local", "a.test", "--header", "no colon"}, "--header takes \"Name: value\""},
      {{"map-local", "a.test", "--header", " : v"}, "--header has no name"},
      {{"map-local", "a.test", "--header", "X-A: b\r\nX-B: c"}, "--header takes no line breaks"},
      {{"map-local", "a.test", "--header", "X-A: b\n"}, "--header takes no line breaks"},
      {{"slow", "a.test", "--kbps", "-1"}, "--kbps takes a whole number"},
      {{"slow", "a.test", "--latency", "1.5"}, "--latency takes milliseconds"},
      {{"slow", "a.test"}, "slow needs --kbps or --latency"},
      {{"slow", "a.test", "--kbps", "0", "--latency", "0"}, "slow needs --kbps or --latency"},
      {{"block", "a.test", "/p", "extra"}, "unknown option extra"},
      {{"block", "a.test", "--bogus"}, "unknown option --bogus"},
      // Option errors come before the kind's.
      {{"teleport", "a.test", "--status", "1"}, "--status takes 100 to 599"},
      {{"teleport", "a.test"}, "unknown kind teleport; use map-local, block, breakpoint or slow"},
  };
  for (const Case& c : cases) {
    auto result = parsed(c.words);
    ASSERT_FALSE(result.has_value()) << c.message;
    EXPECT_EQ(result.error(), c.message);
  }
  EXPECT_TRUE(parsed({"block", "a.test", "--status", "100"}).has_value());
  EXPECT_TRUE(parsed({"block", "a.test", "--status", "599"}).has_value());
}

TEST(InspectorRulesCLI, ABodyHoldsAtMostTwoMebibytesAndAFileIsMeasuredBeforeItIsRead) {
  testing::TempFolder folder;
  const auto exact = folder / "exact.json";
  const auto over = folder / "over.bin";
  { std::ofstream(exact) << ""; }
  std::filesystem::resize_file(exact, inspectorRuleBodyLimit);
  { std::ofstream(over) << ""; }
  std::filesystem::resize_file(over, inspectorRuleBodyLimit + 1);

  auto fromFile = parsed({"map-local", "a.test", "--body", "replaced", "--body-file", exact.string()});
  ASSERT_TRUE(fromFile.has_value()) << fromFile.error();
  const LocalAnswer* answer = fromFile->action.as<LocalAnswer>();
  ASSERT_NE(answer, nullptr);
  EXPECT_EQ(answer->body.size(), static_cast<std::size_t>(inspectorRuleBodyLimit));
  EXPECT_EQ(answer->fileName, "exact.json");
  // A later --body wins, and the file name stays from the file.
  auto later = parsed({"map-local", "a.test", "--body-file", exact.string(), "--body", "short"});
  ASSERT_TRUE(later.has_value());
  EXPECT_EQ(later->action.as<LocalAnswer>()->body, (std::vector<std::uint8_t>{'s', 'h', 'o', 'r', 't'}));

  EXPECT_EQ(parsed({"map-local", "a.test", "--body-file", over.string()}).error(), "the body is over 2 MB");
  EXPECT_EQ(parsed({"map-local", "a.test", "--body", std::string(inspectorRuleBodyLimit + 1, 'x')}).error(),
            "the body is over 2 MB");
  EXPECT_TRUE(parsed({"map-local", "a.test", "--body-file", (folder / "missing").string()})
                  .error()
                  .starts_with("The file \"" + (folder / "missing").string() + "\" could not be opened: "));
  EXPECT_EQ(parsed({"map-local", "a.test", "--body-file", folder.path().string()}).error(),
            "The file \"" + folder.path().string() + "\" is not a regular file.");
}

}  // namespace
}  // namespace corvane
