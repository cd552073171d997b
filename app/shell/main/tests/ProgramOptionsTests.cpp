// The command line of Corvane and the platform it asks Qt for.

#include <gtest/gtest.h>

#include "PlatformChoice.hpp"
#include "ProgramOptions.hpp"

namespace corvane::program {
namespace {

ProgramOptions options(QStringList arguments) {
  arguments.prepend("Corvane");
  const auto parsed = parseProgramOptions(arguments);
  EXPECT_TRUE(std::holds_alternative<ProgramOptions>(parsed)) << std::get<std::string>(parsed);
  return std::holds_alternative<ProgramOptions>(parsed) ? std::get<ProgramOptions>(parsed) : ProgramOptions{};
}

std::string problem(QStringList arguments) {
  arguments.prepend("Corvane");
  const auto parsed = parseProgramOptions(arguments);
  return std::holds_alternative<std::string>(parsed) ? std::get<std::string>(parsed) : std::string();
}

TEST(ProgramOptions, ReadsEveryOption) {
  EXPECT_TRUE(options({"--demo"}).demo);
  EXPECT_TRUE(options({"-CorvaneDemo"}).demo);
  EXPECT_EQ(options({"--seconds", "2.5"}).seconds, 2.5);
  EXPECT_EQ(options({"--screenshot", "out/pictures"}).screenshotFolder, "out/pictures");
  EXPECT_TRUE(options({"--help"}).help);
  // The kit's gallery is shown in demo mode only.
  EXPECT_TRUE(options({"--kit-gallery"}).kitGallery);
  EXPECT_TRUE(options({"--kit-gallery"}).demo);
  const ProgramOptions none = options({});
  EXPECT_FALSE(none.kitGallery);
  EXPECT_FALSE(none.demo);
  EXPECT_FALSE(none.seconds);
  EXPECT_FALSE(none.screenshotFolder);
}

TEST(ProgramOptions, SaysWhatIsWrong) {
  EXPECT_EQ(problem({"--seconds"}), "--seconds needs a number of seconds.");
  EXPECT_EQ(problem({"--seconds", "-1"}), "--seconds needs a positive number of seconds, not \"-1\".");
  EXPECT_EQ(problem({"--screenshot"}), "--screenshot needs the folder to write the pictures to.");
  EXPECT_EQ(problem({"--fly"}), "unknown argument \"--fly\".");
}

struct Row {
  const char* what;
  PlatformEnvironment environment;
  bool screenshot;
  std::string platforms;
  bool notice;
};

TEST(PlatformChoice, Table) {
  const Row rows[] = {
      {"X11", {std::nullopt, ":0", std::nullopt}, false, "xcb;offscreen", false},
      {"Wayland", {std::nullopt, std::nullopt, "wayland-0"}, false, "wayland;xcb;offscreen", false},
      {"Wayland with XWayland", {std::nullopt, ":0", "wayland-0"}, false, "wayland;xcb;offscreen", false},
      {"no display", {std::nullopt, std::nullopt, std::nullopt}, false, "offscreen", true},
      {"empty display variables", {std::nullopt, "", ""}, false, "offscreen", true},
      {"the user's choice, with the fallback", {"xcb", ":0", std::nullopt}, false, "xcb;offscreen", false},
      {"the user's offscreen", {"offscreen", std::nullopt, std::nullopt}, false, "offscreen", false},
      {"screenshots, whatever the display", {"xcb", ":0", "wayland-0"}, true, "offscreen", false},
  };
  for (const Row& row : rows) {
    const PlatformChoice choice = choosePlatform(row.environment, row.screenshot);
    EXPECT_EQ(choice.platforms, row.platforms) << row.what;
    EXPECT_EQ(choice.notice.has_value(), row.notice) << row.what;
  }
}

TEST(PlatformChoice, OnlyALiveRunWithoutADisplaySendsPromptsToCorvanectl) {
  EXPECT_EQ(promptsNotice(false, "xcb"), std::nullopt) << "the panel answers prompts on a display";
  EXPECT_EQ(promptsNotice(false, "wayland"), std::nullopt);
  EXPECT_EQ(promptsNotice(true, "offscreen"), std::nullopt) << "the demo's prompts are not the filter's";
  ASSERT_TRUE(promptsNotice(false, "offscreen"));
  EXPECT_NE(promptsNotice(false, "offscreen")->find("corvanectl"), std::string::npos);
}

TEST(PlatformChoice, TheNoticesAreOneLine) {
  const PlatformChoice none = choosePlatform({}, false);
  ASSERT_TRUE(none.notice);
  EXPECT_EQ(none.notice->find('\n'), std::string::npos);
  EXPECT_NE(none.notice->find("offscreen"), std::string::npos);
  EXPECT_EQ(fallbackNotice("wayland;xcb;offscreen"),
            "Corvane: the display could not be opened (platform wayland,xcb): running on the offscreen platform, "
            "without windows on screen or a tray icon.");
}

}  // namespace
}  // namespace corvane::program
