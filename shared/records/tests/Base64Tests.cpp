// Standard Base64: the RFC 4648 test vectors both ways, and the strictness of the decoder.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "corvane/shared/records/Base64.hpp"

namespace corvane {
namespace {

std::vector<std::uint8_t> bytes(std::string_view text) { return {text.begin(), text.end()}; }

TEST(Base64, RfcVectorsBothWays) {
  const struct {
    const char* plain;
    const char* encoded;
  } cases[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(base64Encode(bytes(c.plain)), c.encoded);
    EXPECT_EQ(base64Decode(c.encoded), bytes(c.plain)) << c.encoded;
  }
  const std::vector<std::uint8_t> all = {0x00, 0xFF, 0xFB, 0xEF, 0x3E, 0x3F, 0x80};
  EXPECT_EQ(base64Encode(all), "AP/77z4/gA==");
  EXPECT_EQ(base64Decode("AP/77z4/gA=="), all);
}

TEST(Base64, RefusesAnythingButTheStrictForm) {
  for (const char* text :
       {"Zg", "Zg=", "Zm9vY", "Zg==Zg==", "=Zg=", "Z===", "====", "Zm 9v", "Zm9v\n", "-_-_", "Zm9v!A=="}) {
    EXPECT_EQ(base64Decode(text), std::nullopt) << text;
  }
}

}  // namespace
}  // namespace corvane
