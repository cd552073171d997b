#include "corvane/filter/PromptAnswerRule.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "RecordedProcessTable.hpp"

namespace corvane {
namespace {

constexpr std::uint32_t pts0 = 34816;
constexpr std::uint32_t pts1 = 34817;
constexpr std::uint32_t pts2 = 34818;
constexpr std::uint32_t pts3 = 34819;

// A desktop: the user's service manager (900) runs a terminal emulator (2500) with two shells,
// one on pts/0 (3000) that ran curl (3100, the asker), one on pts/1 (4000) that runs corvanectl
// (4100, the answerer). The graphical session (1000) runs firefox (2000).
void recordDesktop(testing::RecordedProcessTable& p) {
  p.add(900, 1, 900, 900, 0, 100, "systemd");
  p.add(1000, 900, 1000, 1000, 0, 200, "gnome-shell");
  p.add(2000, 1000, 2000, 1000, 0, 3000, "firefox");
  p.add(2500, 900, 2500, 2500, 0, 4000, "terminal");
  p.add(3000, 2500, 3000, 3000, pts0, 5000, "bash");
  p.add(3100, 3000, 3100, 3000, pts0, 6000, "curl");
  p.add(4000, 2500, 4000, 4000, pts1, 5500, "bash");
  p.add(4100, 4000, 4100, 4000, pts1, 7000, "corvanectl");
}

TEST(PromptAnswerRuleTest, OnlyAProgramOutsideTheAskersTreeSessionAndTerminalMayAnswer) {
  struct Case {
    std::string name;
    // Changes to the desktop; the answerer and the asker as first seen.
    std::function<void(testing::RecordedProcessTable&)> change;
    ProcessLineage answerer;
    ProcessLineage asker;
    std::string refusal;  // empty: allowed
  };
  const ProcessLineage corvanectl{4100, 4000, 4100, 4000, pts1, 7000};
  const ProcessLineage curl{3100, 3000, 3100, 3000, pts0, 6000};
  const auto none = [](testing::RecordedProcessTable&) {};
  const std::vector<Case> cases{
      {"corvanectl at another terminal", none, corvanectl, curl, ""},
      {"corvanectl for a program of the graphical session", none, corvanectl, {2000, 1000, 2000, 1000, 0, 3000}, ""},
      {"the asker itself", none, curl, curl, "it is the program that asked"},
      {"a shell of the asker's session",
       none,
       {3000, 2500, 3000, 3000, pts0, 5000},
       curl,
       "it is in the session of the program that asked"},
      {"the shell that started an asker that left its session",
       [](auto& p) { p.add(3100, 3000, 3100, 3100, 0, 6000, "daemon"); },
       {3000, 2500, 3000, 3000, pts0, 5000},
       {3100, 3000, 3100, 3100, 0, 6000},
       "it started the program that asked"},
      {"a child of the asker on a terminal of its own",
       [](auto& p) { p.add(3200, 3100, 3200, 3200, pts2, 6100, "child"); },
       {3200, 3100, 3200, 3200, pts2, 6100},
       curl,
       "it was started by the program that asked"},
      {"a double fork of the asker",
       [](auto& p) { p.add(3300, 1, 3100, 3000, pts0, 6200, "grandchild"); },
       {3300, 1, 3100, 3000, pts0, 6200},
       curl,
       "it is in the session of the program that asked"},
      {"a double fork of the asker that called setsid",
       [](auto& p) { p.add(3400, 1, 3400, 3400, 0, 6300, "grandchild"); },
       {3400, 1, 3400, 3400, 0, 6300},
       curl,
       "it has no controlling terminal"},
      {"a program of the asker's process group",
       [](auto& p) { p.add(4100, 4000, 3100, 4000, pts1, 7000); },
       {4100, 4000, 3100, 4000, pts1, 7000},
       curl,
       "it is in the process group of the program that asked"},
      {"a program on the asker's terminal",
       [](auto& p) { p.add(4100, 4000, 4100, 4000, pts0, 7000); },
       {4100, 4000, 4100, 4000, pts0, 7000},
       curl,
       "it answers from the terminal of the program that asked"},
      // A terminal started from the desktop session that also started the asker.
      {"a program on its own terminal below a process of the asker's session",
       [](auto& p) {
         p.add(3050, 3000, 3050, 3000, pts0, 5100, "tmux");
         p.add(5000, 3050, 5000, 5000, pts3, 5200, "bash");
         p.add(5100, 5000, 5100, 5000, pts3, 5300, "corvanectl");
       },
       {5100, 5000, 5100, 5000, pts3, 5300},
       curl,
       ""},
      {"the asker's pid given to the answerer's parent since",
       [](auto& p) {
         p.add(3100, 2500, 3100, 4000, pts1, 6500, "bash");
         p.add(4100, 3100, 4100, 4000, pts1, 7000, "corvanectl");
       },
       {4100, 3100, 4100, 4000, pts1, 7000},
       curl,
       ""},
      {"the answerer's pid given to another process since", [](auto& p) { p.add(4100, 4000, 4100, 4000, pts1, 7100); },
       corvanectl, curl, "it has ended"},
      {"an answerer that ended", [](auto& p) { p.remove(4100); }, corvanectl, curl, "it has ended"},
      {"a parent that started after its child", [](auto& p) { p.add(4000, 2500, 4000, 4000, pts1, 8000); }, corvanectl,
       curl, "the process tree changed while it was looked at"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::RecordedProcessTable processes;
    recordDesktop(processes);
    c.change(processes);
    const auto judged = mayAnswerPromptOf(*processes.table(), c.answerer, c.asker);
    if (c.refusal.empty()) {
      EXPECT_TRUE(judged) << judged.error();
      continue;
    }
    ASSERT_FALSE(judged);
    EXPECT_TRUE(judged.error().starts_with("Pid " + std::to_string(c.answerer.pid) + " may not answer this prompt: "))
        << judged.error();
    EXPECT_NE(judged.error().find(c.refusal), std::string::npos) << judged.error();
  }
}

}  // namespace
}  // namespace corvane
