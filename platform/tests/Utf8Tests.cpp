// UTF-8 checks and repair: each maximal ill-formed subpart becomes one U+FFFD.

#include <gtest/gtest.h>

#include <string>

#include "corvane/platform/helpers/Utf8.hpp"

namespace corvane {
namespace {

TEST(Utf8, RepairAndWellFormedness) {
  const std::string r = "\xEF\xBF\xBD";
  const struct {
    std::string input;
    std::string repaired;
  } cases[] = {
      {"plain ascii", "plain ascii"},
      {"caf\xC3\xA9 \xF0\x9F\x98\x80", "caf\xC3\xA9 \xF0\x9F\x98\x80"},
      {"\xE2\x82"
       "A",
       r + "A"},                            // a cut three-byte sequence is one subpart
      {"\xC0\xAF", r + r},                  // overlong lead bytes are never valid
      {"\xED\xA0\x80", r + r + r},          // a surrogate: ED allows only 80-9F next
      {"\xF4\x90\x80\x80", r + r + r + r},  // past U+10FFFF
      {"\xF0\x9F\x98", r},                  // a cut four-byte sequence at the end
      {"\x80x\xFF", r + "x" + r},
      {std::string("a\0b", 3), std::string("a\0b", 3)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(utf8Repaired(std::string_view(c.input)), c.repaired) << c.input;
    EXPECT_EQ(isWellFormedUtf8(std::string_view(c.input)), c.input == c.repaired) << c.input;
    EXPECT_TRUE(isWellFormedUtf8(std::string_view(c.repaired)));
  }
}

}  // namespace
}  // namespace corvane
