#include "corvane/filter/StrictestVerdict.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace corvane {
namespace {

// Deny holds over ask, ask over allow; among equals the first (the program that called connect())
// is the one the flow is shown as.
TEST(StrictestVerdict, DenyHoldsOverAskAndAskOverAllowTheFirstAmongEquals) {
  using enum Verdict;
  const struct {
    std::vector<Verdict> verdicts;
    std::size_t holds;
  } cases[] = {
      {{}, 0},
      {{allow}, 0},
      {{deny}, 0},
      {{allow, allow}, 0},
      {{allow, deny}, 1},
      {{deny, allow}, 0},
      {{allow, ask}, 1},
      {{ask, allow}, 0},
      {{ask, deny}, 1},
      {{deny, ask}, 0},
      {{ask, ask}, 0},
      {{deny, deny}, 0},
      {{allow, ask, deny, ask}, 2},
      {{allow, allow, ask, ask}, 2},
      {{allow, allow, allow, deny}, 3},
  };
  for (const auto& c : cases) {
    std::string name;
    for (const Verdict verdict : c.verdicts) name += std::string(text(verdict)) + " ";
    SCOPED_TRACE(name);
    EXPECT_EQ(strictestVerdict(c.verdicts), c.holds);
  }
  EXPECT_TRUE(stricter(deny, ask));
  EXPECT_TRUE(stricter(ask, allow));
  EXPECT_TRUE(stricter(deny, allow));
  EXPECT_FALSE(stricter(allow, ask));
  EXPECT_FALSE(stricter(ask, ask));
  EXPECT_FALSE(stricter(ask, deny));
}

}  // namespace
}  // namespace corvane
